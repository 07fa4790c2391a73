# The asset table: lookups over the data that kova-embed generates. The built-in modules' permissions
# live beside the shell; kova_embed_application() reads them through this property.
target_sources(kova_webshell PRIVATE src/common/assets.cpp)
set_property(GLOBAL PROPERTY KOVA_WEBSHELL_BUILTIN_PERMISSIONS "${CMAKE_CURRENT_SOURCE_DIR}/permissions/builtin.json")

if(KOVA_BUILD_TESTS)
  # Lookups on tables the test builds itself, compressed with the Brotli encoder.
  pkg_check_modules(ASSETS_TEST_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
  add_executable(webshell_assets_tests tests/assets_test.cpp)
  target_link_libraries(webshell_assets_tests
    PRIVATE kova::webshell PkgConfig::ASSETS_TEST_BROTLIENC GTest::gtest_main kova::warnings)
  gtest_discover_tests(webshell_assets_tests TEST_PREFIX "webshell.assets.")
endif()
