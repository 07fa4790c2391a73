// Semantic versions, strictly: the build step refuses a manifest version that is not one, with the
// reason in its message.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/semver.hpp"

namespace {

using support::parse_semver;

struct semver_case {
  std::string_view text;
  bool valid;
  std::string_view fault;  // part of the message when invalid
};

TEST(semver, accepts_exactly_the_grammar) {
  const semver_case cases[] = {
      {"0.1.0", true, ""},
      {"1.2.3-rc.1+build.5", true, ""},
      {"1.0.0-alpha-1.0", true, ""},
      {"1.0.0+001", true, ""},
      {"1.0.0-x.7.z.92", true, ""},
      {"18446744073709551615.0.0", true, ""},
      {"0.1", false, "MAJOR.MINOR.PATCH"},
      {"1.2.3.4", false, "MAJOR.MINOR.PATCH"},
      {"", false, "MAJOR.MINOR.PATCH"},
      {"01.2.3", false, "leading zero"},
      {"1.2.3-01", false, "leading zero"},
      {"1.2.3-", false, "empty identifier"},
      {"1.2.3+", false, "empty identifier"},
      {"1.2.3-a..b", false, "empty identifier"},
      {"v1.2.3", false, "not a number"},
      {"1.2.x", false, "not a number"},
      {"1.2.3-ä", false, "ASCII"},
      {"1.2.3 ", false, "not a number"},
      {"18446744073709551616.0.0", false, "too large"},
  };
  for (const semver_case& c : cases) {
    // A heap copy of exactly the case's bytes, so sanitizers see any read past the end.
    const std::vector<char> storage(c.text.begin(), c.text.end());
    const auto parsed = parse_semver(std::string_view(storage.data(), storage.size()));
    ASSERT_EQ(parsed.has_value(), c.valid)
        << "version \"" << c.text << "\"" << (parsed ? "" : ": " + parsed.error().message);
    if (!c.valid) {
      EXPECT_NE(parsed.error().message.find(c.fault), std::string::npos) << parsed.error().message;
    }
  }
}

TEST(semver, parts_are_read_as_numbers) {
  const auto v = parse_semver("10.20.30-beta.2+exp.sha.5114f85");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(v->major, 10u);
  EXPECT_EQ(v->minor, 20u);
  EXPECT_EQ(v->patch, 30u);
  EXPECT_EQ(v->pre_release, "beta.2");
  EXPECT_EQ(v->build, "exp.sha.5114f85");
}

}  // namespace
