# The async runtime (Asio's thread pools) and the per-platform system services.
find_path(KOVA_ASIO_INCLUDE_DIR asio.hpp REQUIRED)
target_include_directories(kova_webshell SYSTEM PUBLIC ${KOVA_ASIO_INCLUDE_DIR})
target_sources(kova_webshell PRIVATE src/common/async.cpp)
if(APPLE)
  target_sources(kova_webshell PRIVATE src/cocoa/system_darwin.cpp)
else()
  target_sources(kova_webshell PRIVATE src/gtk/system.cpp)
endif()

if(KOVA_BUILD_TESTS)
  add_executable(webshell_async_tests tests/async_test.cpp)
  target_link_libraries(webshell_async_tests PRIVATE kova::webshell GTest::gtest_main kova::warnings)
  gtest_discover_tests(webshell_async_tests PROPERTIES TIMEOUT 120)
endif()

# ThreadSanitizer does not model the fences Asio places around handler calls (GCC warns that it
# cannot); Asio's queues are guarded by mutexes, which order handler memory in a way it does see.
if("thread" IN_LIST KOVA_SANITIZE)
  target_compile_definitions(kova_webshell PUBLIC ASIO_DISABLE_FENCED_BLOCK)
endif()
