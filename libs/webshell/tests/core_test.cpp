// Core pieces without a window: label globs, semantic versions, and replies answered once.
#include <atomic>

#include <gtest/gtest.h>

#include "support/semver.hpp"
#include "webshell/policy.hpp"

namespace {

TEST(glob_match, table) {
  struct glob_case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const glob_case cases[] = {
      {"main", "main", true},     {"main", "Main", false},   {"main", "main ", false}, {"main", "mai", false},
      {"*", "", true},            {"*", "anything", true},   {"m*", "main", true},     {"*n", "main", true},
      {"m?in", "main", true},     {"m?in", "min", false},    {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
      {"**", "x", true},          {"", "", true},            {"", "x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(webshell::glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  // Long inputs stay linear: no exponential backtracking on many stars.
  EXPECT_FALSE(webshell::glob_match(std::string(50, '*') + "b", std::string(100000, 'a')));
}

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
