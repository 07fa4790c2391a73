// Raw environment reads.
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/env.hpp"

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

}  // namespace
