# Unit tests and fuzz targets of the platform-neutral core.
if(KOVA_BUILD_TESTS)
  add_executable(webshell_core_tests tests/bridge_test.cpp tests/core_test.cpp tests/downloads_test.cpp)
  target_link_libraries(webshell_core_tests PRIVATE kova::webshell GTest::gtest_main kova::warnings)
  target_include_directories(webshell_core_tests PRIVATE src)
  gtest_discover_tests(webshell_core_tests)
endif()

if(KOVA_FUZZ)
  add_executable(decode_fuzzer fuzz/decode_fuzzer.cpp src/common/bridge.cpp src/common/json.cpp)
  target_include_directories(decode_fuzzer PRIVATE include)
  target_link_libraries(decode_fuzzer PRIVATE kova::support nlohmann_json::nlohmann_json)
  target_compile_options(decode_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(decode_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  # New inputs go to the first directory, in the build tree; the seeds are only read.
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus)
  add_test(NAME fuzz_decode COMMAND decode_fuzzer -max_total_time=10 -rss_limit_mb=2048
           ${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus)
endif()
