// Raw environment reads, and variables set for the process's own use that its children do not get.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/env.hpp"
#include "support/process.hpp"

namespace {

TEST(env_bytes, unset_is_distinct_from_empty) {
  ::unsetenv("KOVA_SUPPORT_TEST_VAR");
  EXPECT_FALSE(support::env_bytes("KOVA_SUPPORT_TEST_VAR").has_value());
  ::setenv("KOVA_SUPPORT_TEST_VAR", "", 1);
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(support::env_bytes("KOVA_SUPPORT_TEST_VAR").has_value());
  EXPECT_EQ(*support::env_bytes("KOVA_SUPPORT_TEST_VAR"), "");
  ::setenv("KOVA_SUPPORT_TEST_VAR", "\xFF\xFE", 1);
  // Neither 0xFF nor 0xFE can occur in well-formed UTF-8, so equality shows that the bytes were
  // not checked or repaired on the way.
  EXPECT_EQ(*support::env_bytes("KOVA_SUPPORT_TEST_VAR"), "\xFF\xFE");
  ::unsetenv("KOVA_SUPPORT_TEST_VAR");
}

// What a child started through spawn() finds in its environment for `names`, one line each
// ("unset" for a variable it does not have).
std::string child_sees(const std::vector<std::string>& names) {
  const std::string out = testing::TempDir() + "kova_child_env." + std::to_string(::getpid()) + ".txt";
  std::string script;
  for (const auto& n : names) script += "printf '%s\\n' \"${" + n + "-unset}\"; ";
  auto status = support::run_and_wait("/bin/sh", {"-c", "{ " + script + "} > \"$0\"", out});
  EXPECT_TRUE(status && status->success());
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(out.c_str());
  return text.str();
}

TEST(set_for_this_process, the_process_sees_the_value_and_its_children_what_was_there_before) {
  ::unsetenv("KOVA_OWN_UNSET");
  ::setenv("KOVA_OWN_EARLIER", "earlier", 1);
  ::setenv("KOVA_OWN_OTHER", "passed on", 1);
  support::set_for_this_process("KOVA_OWN_UNSET", "mine");
  support::set_for_this_process("KOVA_OWN_EARLIER", "mine too");
  EXPECT_TRUE(support::environment_changed_for_this_process());
  EXPECT_EQ(support::env_bytes("KOVA_OWN_UNSET"), "mine");
  EXPECT_EQ(support::env_bytes("KOVA_OWN_EARLIER"), "mine too");
  // A variable whose name begins like an own one is another variable.
  ::setenv("KOVA_OWN_UNSET_NOT", "kept", 1);
  EXPECT_EQ(child_sees({"KOVA_OWN_UNSET", "KOVA_OWN_EARLIER", "KOVA_OWN_OTHER", "KOVA_OWN_UNSET_NOT"}),
            "unset\nearlier\npassed on\nkept\n");
}

}  // namespace
