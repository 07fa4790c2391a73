# The application: compiled-in data, its library of plain functions, the program and its test build.
include(cmake/app_data.cmake)

add_library(kova_desktop_url STATIC src/lib/app_url.cpp)
target_include_directories(kova_desktop_url PUBLIC src/lib)
target_compile_definitions(kova_desktop_url PUBLIC KOVA_PRODUCTION_ORIGIN="${KOVA_PRODUCTION_ORIGIN}")
target_link_libraries(kova_desktop_url PUBLIC kova::support PRIVATE kova::warnings)

add_library(kova_desktop_lib STATIC src/lib/marker.cpp src/lib/setup.cpp src/lib/command.cpp src/lib/run.cpp)
target_include_directories(kova_desktop_lib PUBLIC src/lib)
target_link_libraries(kova_desktop_lib
  PUBLIC kova_desktop_url kova_desktop_data kova_desktop_installer kova::webshell
  PRIVATE kova::warnings)

# The shipped program.
add_executable(kova-desktop src/main.cpp src/lib/build_release.cpp)
target_link_libraries(kova-desktop PRIVATE kova_desktop_lib kova::warnings)

if(KOVA_BUILD_TESTS)
  # Test build: identical but for the installer's programs and an extra script, which
  # end-to-end tests can set.
  add_executable(kova-desktop-test src/main.cpp src/lib/build_test.cpp)
  target_link_libraries(kova-desktop-test PRIVATE kova_desktop_lib kova::warnings)

  add_executable(kova_desktop_tests
    tests/app_url_test.cpp tests/marker_test.cpp tests/policy_test.cpp tests/app_data_test.cpp)
  target_link_libraries(kova_desktop_tests PRIVATE kova_desktop_lib GTest::gtest_main kova::warnings)
  target_compile_definitions(kova_desktop_tests PRIVATE
    KOVA_PLACEHOLDER_PAGE="${PROJECT_SOURCE_DIR}/ui-placeholder/index.html")
  gtest_discover_tests(kova_desktop_tests)
endif()
