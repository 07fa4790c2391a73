// UTF-8 well-formedness and raw environment reads.
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/env.hpp"

namespace {

struct utf8_case {
  const char* name;
  std::string bytes;
  bool valid;
};

TEST(utf8, table) {
  const utf8_case cases[] = {
      {"empty", "", true},
      {"ascii", "http://localhost:5173", true},
      {"two byte", "\xC2\xA0", true},
      {"three byte", "\xE3\x80\x80", true},
      {"four byte", "\xF0\x9F\x98\x80", true},
      {"embedded nul", std::string("a\0b", 3), true},
      {"lone continuation", "\x80", false},
      {"truncated two byte", "\xC2", false},
      {"truncated four byte", "\xF0\x9F\x98", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three byte", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"invalid lead", "\xFF", false},
      {"latin-1 home", "/home/\xE9t\xE9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(support::is_valid_utf8(c.bytes), c.valid) << c.name;
}

TEST(env_bytes, unset_is_distinct_from_empty) {
  ::unsetenv("KOVA_SUPPORT_TEST_VAR");
  EXPECT_FALSE(support::env_bytes("KOVA_SUPPORT_TEST_VAR").has_value());
  ::setenv("KOVA_SUPPORT_TEST_VAR", "", 1);
  ASSERT_TRUE(support::env_bytes("KOVA_SUPPORT_TEST_VAR").has_value());
  EXPECT_EQ(*support::env_bytes("KOVA_SUPPORT_TEST_VAR"), "");
  ::setenv("KOVA_SUPPORT_TEST_VAR", "\xFF\xFE", 1);
  EXPECT_EQ(*support::env_bytes("KOVA_SUPPORT_TEST_VAR"), "\xFF\xFE");
  ::unsetenv("KOVA_SUPPORT_TEST_VAR");
}

}  // namespace
