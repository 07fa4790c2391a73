# The desktop update installer (the body of install_desktop_update) and its tests.
add_library(kova_desktop_installer STATIC src/lib/installer.cpp)
if(APPLE)
  target_sources(kova_desktop_installer PRIVATE src/lib/system_darwin.cpp)
else()
  target_sources(kova_desktop_installer PRIVATE src/lib/system_linux.cpp)
endif()
target_include_directories(kova_desktop_installer PUBLIC src/lib)
# kova_desktop_url: resolve_app_url, which the command calls anew on every installation.
target_link_libraries(kova_desktop_installer
  PUBLIC kova_desktop_url kova::webshell kova::support
  PRIVATE kova::warnings)

if(KOVA_BUILD_TESTS)
  # Debian's cpp-httplib is a compiled library; its pkg-config file also carries the feature
  # macros the header has to be compiled with.
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

  # A second process running one installation, for the cross-process exclusion test.
  add_executable(kova_installer_probe tests/standins/installer_probe.cpp)
  target_link_libraries(kova_installer_probe PRIVATE kova_desktop_installer kova::warnings)

  add_executable(kova_desktop_installer_tests tests/installer_test.cpp)
  target_link_libraries(kova_desktop_installer_tests
    PRIVATE kova_desktop_installer PkgConfig::CPP_HTTPLIB GTest::gtest_main kova::warnings)
  target_compile_definitions(kova_desktop_installer_tests PRIVATE
    KOVA_STANDINS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/standins"
    KOVA_INSTALLER_PROBE="$<TARGET_FILE:kova_installer_probe>")
  add_dependencies(kova_desktop_installer_tests kova_installer_probe)
  # The tests change HOME and TMPDIR and may write /tmp/.KOVA.dmg.lock: one at a time.
  gtest_discover_tests(kova_desktop_installer_tests PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
endif()
