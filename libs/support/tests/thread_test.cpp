// The joined worker thread: its stack size, its name, and what comes back from it.
#include <pthread.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/thread.hpp"

namespace {

TEST(run_on_thread, runs_with_the_requested_stack_and_name) {
  std::size_t stack = 0;
  char name[16] = {};
  bool ran = false;
  auto r = support::run_on_thread("gen-app-context", 8u << 20, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    ran = true;
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(ran);
  EXPECT_GE(stack, std::size_t{8} << 20);
  EXPECT_STREQ(name, "gen-app-context");
}

TEST(run_on_thread, impossible_stack_is_an_error_not_a_crash) {
  // An absurd stack size cannot be mapped: the failure is a value with the system's text.
  auto r = support::run_on_thread("too-big", std::size_t{1} << 62, [] {});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message.find("(os error"), std::string::npos);
  EXPECT_EQ(r.error().code.category(), std::system_category());
}

TEST(run_on_thread, an_exception_comes_back_as_the_error) {
  auto r = support::run_on_thread("throws", 1u << 20, [] { throw std::runtime_error("no memory left"); });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "throws: no memory left");
  EXPECT_FALSE(r.error().code);
}

}  // namespace
