// Hostile input: ill-formed UTF-8, encoded surrogates, NULs and very large strings, as patterns and as URLs.
// Each must give an error or an answer; none may crash, recurse without bound or take quadratic time over
// a long input (these run under the sanitizers and the CTest timeout).
#include <gtest/gtest.h>

#include <string>

#include <urlpattern/url_pattern.hpp>

namespace {

using urlpattern::init;
using urlpattern::url_pattern;

TEST(robustness, ill_formed_utf8_reads_as_replacement_characters) {
  const struct {
    std::string pathname;
    const char* expected;
  } cases[] = {
      {"/\xFF", "/%EF%BF%BD"},
      {"/\xC3", "/%EF%BF%BD"},                            // truncated sequence
      {"/\xC0\xAF", "/%EF%BF%BD%EF%BF%BD"},               // overlong "/" stays two bad bytes, never a "/"
      {"/\xED\xA0\x80", "/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // an encoded lone surrogate
      {"/\xF4\x90\x80\x80", "/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto pattern = url_pattern::compile(init{.pathname = c.pathname});
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    EXPECT_EQ(pattern->pathname(), c.expected);
    // The same bytes in a URL are repaired the same way, so they match.
    EXPECT_TRUE(pattern->test("https://example.com" + c.pathname));
  }
  // In a host the replacement character is not allowed at all.
  EXPECT_FALSE(url_pattern::compile("https://app\xFF.kova.app/**").has_value());
  // And in a group name it simply ends the name.
  const auto named = url_pattern::compile(init{.pathname = "/:a\xFF"});
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->pathname(), "/:a%EF%BF%BD");
}

TEST(robustness, nul_bytes_are_data_not_terminators) {
  const std::string pattern_text("https://example.com/a\0b", 23);
  const auto pattern = url_pattern::compile(pattern_text);
  ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
  EXPECT_EQ(pattern->pathname(), "/a%00b");
  EXPECT_TRUE(pattern->test(std::string("https://example.com/a\0b", 23)));
  EXPECT_FALSE(pattern->test("https://example.com/a"));
  // NUL is a forbidden host code point.
  EXPECT_FALSE(url_pattern::compile(std::string("https://a\0b/*", 13)).has_value());
  EXPECT_FALSE(url_pattern::compile(std::string("\0", 1)).has_value());
}

TEST(robustness, regexp_groups_are_refused_with_a_clear_error) {
  for (const char* text :
       {"https://example.com/:id(\\d+)", "https://(a|b).example/", "https://example.com/(x)"}) {
    SCOPED_TRACE(text);
    const auto pattern = url_pattern::compile(text);
    ASSERT_FALSE(pattern.has_value());
    EXPECT_NE(pattern.error().message.find("regexp groups are not supported"), std::string::npos)
        << pattern.error().message;
  }
  // Groups that mean exactly "*" or ":name" are not regexp groups.
  EXPECT_TRUE(url_pattern::compile("https://example.com/(.*)").has_value());
  EXPECT_TRUE(url_pattern::compile("https://example.com/([^\\/]+?)").has_value());
}

TEST(robustness, long_inputs_match_in_linear_work) {
  const std::string segment(100 * 1024, 'a');
  const struct {
    const char* pathname;
    std::string path;
    bool matches;
  } cases[] = {
      {"/**", "/" + segment, true},
      {"/:x", "/" + segment, true},
      {"/:x", "/" + segment + "/", false},
      {"/:a/:b", "/" + segment, false},
      // Many ways to split the input and no way to succeed: a backtracking matcher without the visited
      // set would try them all.
      {"/*a*a*a*a*a*a*a*a*b", "/" + segment, false},
      {"/:a+/:b+/c", "/" + segment + "/" + segment, false},
      {"{/:a}*{/:b}*/c", "/" + segment + "/a/a/a", false},
      {"/*/*/*/*/*", "/" + segment, false},
      {"/*/*", "/" + segment + "/" + segment, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pathname);
    const auto pattern = url_pattern::compile(init{.pathname = c.pathname});
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    EXPECT_EQ(pattern->test(init{.pathname = c.path}), c.matches);
    EXPECT_EQ(pattern->exec(init{.pathname = c.path}).has_value(), c.matches);
  }
}

TEST(robustness, long_patterns_compile_or_fail_cleanly) {
  const std::size_t n = 100 * 1024;
  // Long fixed text, many wildcards, many named groups, unbalanced braces and parentheses.
  EXPECT_TRUE(url_pattern::compile(init{.pathname = "/" + std::string(n, 'a')}).has_value());
  const auto stars = url_pattern::compile(init{.pathname = std::string(n, '*')});
  ASSERT_TRUE(stars.has_value());
  EXPECT_TRUE(stars->test(init{.pathname = "abc"}));
  std::string names;
  for (std::size_t i = 0; names.size() < n; ++i) names += "/:n" + std::to_string(i);
  EXPECT_TRUE(url_pattern::compile(init{.pathname = names}).has_value());
  EXPECT_FALSE(url_pattern::compile(init{.pathname = std::string(n, '{')}).has_value());
  EXPECT_FALSE(url_pattern::compile(init{.pathname = std::string(n, '(')}).has_value());
  EXPECT_FALSE(url_pattern::compile(std::string(n, '(')).has_value());
  EXPECT_FALSE(url_pattern::compile(std::string(n, ':')).has_value());
  std::string nested;
  while (nested.size() < n) nested += "(?:";
  EXPECT_FALSE(url_pattern::compile(init{.pathname = nested}).has_value());
  EXPECT_FALSE(url_pattern::compile("https://example.com/" + nested).has_value());
}

TEST(robustness, bad_urls_and_bases_do_not_match) {
  const auto pattern = url_pattern::compile("https://example.com/*");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_FALSE(pattern->test(""));
  EXPECT_FALSE(pattern->test("https://exa mple.com/"));
  EXPECT_FALSE(pattern->test("/x", "not a base"));
  EXPECT_TRUE(pattern->test("/x", "https://example.com/a"));
  EXPECT_FALSE(pattern->exec("/x").has_value());
  // An init whose values do not canonicalize matches nothing (the standard returns null, not an error).
  EXPECT_FALSE(pattern->test(init{.protocol = "ht tp"}));
  EXPECT_FALSE(pattern->test(init{.port = "99999"}));
  EXPECT_FALSE(pattern->test(init{.base_url = "not a base"}));
}

}  // namespace
