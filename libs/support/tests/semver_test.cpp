// Semantic versions: the build step refuses a manifest version that is not one.
#include <gtest/gtest.h>

#include "support/semver.hpp"

namespace {

TEST(semantic_version, parses_and_refuses) {
  auto v = support::parse_semver("0.1.0");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 1u);
  EXPECT_EQ(v->patch, 0u);
  EXPECT_TRUE(v->pre_release.empty());
  EXPECT_TRUE(v->build.empty());
  auto full = support::parse_semver("1.2.3-rc.1+build.5");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->pre_release, "rc.1");
  EXPECT_EQ(full->build, "build.5");
  for (const char* bad : {"", "0.1", "0.1.0.0", "01.1.0", "a.b.c", "1.2.3-", "1.2.3+", "1.2.3-a..b", " 1.2.3", "1.2.-3"}) {
    EXPECT_FALSE(support::parse_semver(bad).has_value()) << bad;
  }
}

}  // namespace
