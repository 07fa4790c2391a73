# The asset table: lookups over the data that kova-embed generates. The built-in modules' permissions
# live beside the shell; kova_embed_application() reads them through this property.
target_sources(kova_webshell PRIVATE src/common/assets.cpp)
set_property(GLOBAL PROPERTY KOVA_WEBSHELL_BUILTIN_PERMISSIONS "${CMAKE_CURRENT_SOURCE_DIR}/permissions/builtin.json")

if(KOVA_BUILD_TESTS)
  # Asset operations on the application's real generated data and on tables built in the test, and
  # kova-embed's refusals of small bad sources (tests/embed_fixtures).
  add_executable(webshell_assets_tests tests/assets_test.cpp)
  target_link_libraries(webshell_assets_tests
    PRIVATE kova_desktop_data kova::webshell kova_embed_lib kova::support GTest::gtest_main kova::warnings)
  target_compile_definitions(webshell_assets_tests PRIVATE
    KOVA_EMBED_PROGRAM="$<TARGET_FILE:kova-embed>"
    KOVA_EMBED_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/embed_fixtures"
    KOVA_BUILTIN_PERMISSIONS="${CMAKE_CURRENT_SOURCE_DIR}/permissions/builtin.json"
    KOVA_PLACEHOLDER_PAGE="${PROJECT_SOURCE_DIR}/ui-placeholder/index.html"
    KOVA_CONFIGURED_ORIGIN="${KOVA_PRODUCTION_ORIGIN}")
  # The fixture tests run the tool itself.
  add_dependencies(webshell_assets_tests kova-embed)
  gtest_discover_tests(webshell_assets_tests TEST_PREFIX "webshell.assets.")
endif()
