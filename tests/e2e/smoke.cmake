# The smoke test (smoke_test.cpp): the shipped program started at a page served on 127.0.0.1, on
# Linux and on macOS alike. Included from tests/CMakeLists.txt on both platforms; on macOS it is the
# only end-to-end test that builds, since the others drive an X server.
if(APPLE)
  # vcpkg's cpp-httplib (the `tests` feature of vcpkg.json): header-only, found by its CMake package.
  find_package(httplib CONFIG REQUIRED)
  set(_smoke_httplib httplib::httplib)
else()
  pkg_check_modules(SMOKE_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  set(_smoke_httplib PkgConfig::SMOKE_HTTPLIB)
endif()

# What the page must see: the manifest's product name and version.
file(READ "${CMAKE_SOURCE_DIR}/kova-desktop/kova.conf.json" _smoke_manifest)
string(JSON _smoke_name GET "${_smoke_manifest}" productName)
string(JSON _smoke_version GET "${_smoke_manifest}" version)

add_executable(e2e_smoke "${CMAKE_CURRENT_LIST_DIR}/smoke_test.cpp")
target_link_libraries(e2e_smoke PRIVATE ${_smoke_httplib} nlohmann_json::nlohmann_json Threads::Threads
  GTest::gtest_main kova::warnings)
# The shipped program; on macOS the executable inside KOVA.app, so that it runs with the bundle's
# identity as a user's copy does.
target_compile_definitions(e2e_smoke PRIVATE KOVA_SMOKE_PROGRAM="$<TARGET_FILE:kova-desktop>"
  KOVA_SMOKE_NAME="${_smoke_name}" KOVA_SMOKE_VERSION="${_smoke_version}")
add_dependencies(e2e_smoke kova-desktop)
# Beside the other end-to-end programs in the build tree.
set_target_properties(e2e_smoke PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/e2e")
# The cases are found in the source when CMake runs (no run of the program is needed, which matters
# on a Mac's first build); `ctest -L smoke` is what the macOS workflow runs.
gtest_add_tests(TARGET e2e_smoke SOURCES "${CMAKE_CURRENT_LIST_DIR}/smoke_test.cpp" TEST_LIST _smoke_tests)
set_tests_properties(${_smoke_tests} PROPERTIES TIMEOUT 180 LABELS "e2e;smoke")
