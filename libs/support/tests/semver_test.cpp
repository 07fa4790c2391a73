// Semantic versions, strictly: the build step refuses a manifest version that is not one, with the
// reason in its message.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/semver.hpp"

namespace {

using support::parse_semver;

// A heap copy of exactly `text`'s bytes, so sanitizers see any read past the end.
std::string_view exact(std::vector<char>& storage, std::string_view text) {
  storage.assign(text.begin(), text.end());
  return {storage.data(), storage.size()};
}

// A test name from a case's index and its letters and digits ("3_1_2_3_rc_1").
std::string readable(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index) + "_";
  for (const char c : text.substr(0, 40)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  return name;
}

struct semver_case {
  std::string_view text;
  bool valid;
  std::string_view fault;  // part of the message when invalid
  friend void PrintTo(const semver_case& c, std::ostream* os) {
    *os << '"' << c.text << "\" " << (c.valid ? "valid" : "invalid");
  }
};

class semver_test : public testing::TestWithParam<semver_case> {};

TEST_P(semver_test, accepts_exactly_the_grammar) {
  const semver_case& c = GetParam();
  std::vector<char> storage;
  const auto parsed = parse_semver(exact(storage, c.text));
  ASSERT_EQ(parsed.has_value(), c.valid)
      << "version \"" << c.text << "\"" << (parsed ? "" : ": " + parsed.error().message);
  if (!c.valid) {
    EXPECT_NE(parsed.error().message.find(c.fault), std::string::npos) << parsed.error().message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    versions, semver_test,
    testing::Values(
        semver_case{"0.1.0", true, ""}, semver_case{"1.2.3-rc.1+build.5", true, ""},
        semver_case{"1.0.0-alpha-1.0", true, ""}, semver_case{"1.0.0+001", true, ""},
        semver_case{"1.0.0-x.7.z.92", true, ""}, semver_case{"18446744073709551615.0.0", true, ""},
        semver_case{"0.1", false, "MAJOR.MINOR.PATCH"}, semver_case{"1.2.3.4", false, "MAJOR.MINOR.PATCH"},
        semver_case{"", false, "MAJOR.MINOR.PATCH"}, semver_case{"01.2.3", false, "leading zero"},
        semver_case{"1.2.3-01", false, "leading zero"}, semver_case{"1.2.3-", false, "empty identifier"},
        semver_case{"1.2.3+", false, "empty identifier"},
        semver_case{"1.2.3-a..b", false, "empty identifier"}, semver_case{"v1.2.3", false, "not a number"},
        semver_case{"1.2.x", false, "not a number"}, semver_case{"1.2.3-ä", false, "ASCII"},
        semver_case{"1.2.3 ", false, "not a number"},
        semver_case{"18446744073709551616.0.0", false, "too large"}),
    [](const testing::TestParamInfo<semver_case>& p) { return readable(p.index, p.param.text); });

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
