// Unit tests of the component matcher. The matcher must give exactly what the standard's generated regular
// expression gives, capture values included. Each row's expectation is what an ECMAScript engine returns
// for that expression ("v" flag) on that input; the regexp text is shown beside the row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matcher.hpp"
#include "parts.hpp"

namespace urlpattern::detail {
namespace {

const encoding_callback k_identity = [](std::string_view text) -> support::result<std::string> {
  return std::string(text);
};

matcher compile(std::string_view pattern, const pattern_options& options) {
  const auto parts = parse_pattern_string(pattern, options, k_identity);
  EXPECT_TRUE(parts.has_value()) << pattern;
  return matcher::compile(parts.value_or(part_list{}), options);
}

// Group values as text: '' for an empty value, "~" for a group that did not take part, "no match".
std::string describe(const std::optional<group_values>& values) {
  if (!values) return "no match";
  std::string out = "[";
  for (const auto& v : *values) {
    if (out.size() > 1) out += ",";
    out += !v ? std::string("~") : v->empty() ? std::string("''") : std::string(*v);
  }
  return out + "]";
}

struct match_case {
  const char* pattern;
  pattern_options options;
  const char* input;
  const char* groups;
};

const match_case k_match_cases[] = {
    // ^(?:\/((?:.*)(?:\/(?:.*))*))?$ : "/**" matches the empty path (the group is left out) and any path.
    {"/**", k_pathname_options, "", "[~]"},
    {"/**", k_pathname_options, "/", "['']"},
    {"/**", k_pathname_options, "/a/b", "[a/b]"},
    {"/**", k_pathname_options, "a", "no match"},
    // ^(?:\/([^\/]+?))?(?:\/([^\/]+?))$ : the optional group gives way so that the required one matches.
    {"/:a?", k_pathname_options, "", "[~]"},
    {"/:a?/:b", k_pathname_options, "/x", "[~,x]"},
    {"/:a?/:b", k_pathname_options, "/x/y", "[x,y]"},
    {"/:a+", k_pathname_options, "/x/y", "[x/y]"},
    {"/:a*", k_pathname_options, "", "[~]"},
    // ^(?:\/(.*))?$
    {"/*?", k_pathname_options, "", "[~]"},
    {"/*?", k_pathname_options, "/", "['']"},
    // ^(.*)?$ : an optional iteration that would match empty fails, so the group is left out.
    {"*?", k_default_options, "", "[~]"},
    {"*?", k_default_options, "x", "[x]"},
    // Lazy segment wildcards take as little as they can, greedy full wildcards as much.
    {":a*", k_default_options, "abc", "[abc]"},  // ^((?:[^]+?)*)$
    {":a:b", k_default_options, "abc", "[a,bc]"},
    {"*:b", k_default_options, "abc", "[ab,c]"},
    // ^((?:.*)+)$ and ^((?:.*)*)$ : the capture is outside the loop, so it is "" rather than left out.
    {"*+", k_default_options, "", "['']"},
    {"**", k_default_options, "", "['']"},
    {"**", k_default_options, "ab", "[ab]"},
    // ^(?:x(.*)y)?$ and the repeated form ^(?:x((?:.*)(?:yx(?:.*))*)y)?$
    {"{x*y}?", k_default_options, "", "[~]"},
    {"{x*y}?", k_default_options, "xy", "['']"},
    {"{x*y}?", k_default_options, "xaby", "[ab]"},
    {"{x*y}*", k_default_options, "xayxby", "[ayxb]"},
    {"{x*y}+", k_default_options, "xy", "['']"},
    {"{x:a.}+", k_default_options, "xa.xb.", "[a.xb]"},
    // Fixed text with a modifier: ^(?:ab)*c$, and ^(?:ab)?b$ which must backtrack out of the optional.
    {"{ab}*c", k_default_options, "ababc", "[]"},
    {"{ab}?b", k_default_options, "ab", "no match"},
    // Host shapes: ^(.*)\.kova\.app$ and its segment and optional-label variants.
    {"*.kova.app", k_hostname_options, "a.b.kova.app", "[a.b]"},
    {"*.kova.app", k_hostname_options, ".kova.app", "['']"},
    {"*.kova.app", k_hostname_options, "kova.app", "no match"},
    {":sub.kova.app", k_hostname_options, "a.b.kova.app", "no match"},
    {"{:sub.}?kova.app", k_hostname_options, "kova.app", "[~]"},
    {"{:sub.}?kova.app", k_hostname_options, "www.kova.app", "[www]"},
    {"{:sub.}*kova.app", k_hostname_options, "a.b.kova.app", "[a.b]"},
    // "." (the full wildcard) stops at line terminators; "[^/]" does not.
    {"*", k_default_options, "a\nb", "no match"},
    {"/*", k_pathname_options, "/a\xE2\x80\xA8", "no match"},
    {"/:a", k_pathname_options, "/a\nb", "[a\nb]"},
    // Wildcards step over whole code points: the groups split between characters, never inside one.
    {":a:b", k_default_options, "\xC3\xA9\xF0\x9F\x98\x80", "[\xC3\xA9,\xF0\x9F\x98\x80]"},
};

TEST(matcher, follows_the_generated_regular_expression) {
  for (const match_case& c : k_match_cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on \"" + c.input + "\"");
    const matcher m = compile(c.pattern, c.options);
    const auto result = m.exec(c.input);
    EXPECT_EQ(describe(result), c.groups);
    EXPECT_EQ(m.test(c.input), result.has_value());
  }
}

TEST(matcher, ignore_case_compares_simple_case_folds) {
  pattern_options options = k_pathname_options;
  options.ignore_case = true;
  const struct {
    const char* pattern;
    const char* input;
    bool matches;
  } cases[] = {
      {"/FOO", "/foo", true},
      {"/foo/:id", "/FOO/Bar", true},
      {"/\xC3\xA9t\xC3\xA9", "/\xC3\x89T\xC3\x89", true},  // é/É
      {"/k", "/\xE2\x84\xAA", true},                       // U+212A KELVIN SIGN folds to "k"
      {"/s", "/\xC5\xBF", true},                           // U+017F LONG S folds to "s"
      {"/ss", "/\xC3\x9F", false},                         // "ß" only full-folds to "ss"
      {"/foo", "/fo", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.input);
    EXPECT_EQ(compile(c.pattern, options).test(c.input), c.matches);
    // Without the option the differently cased input does not match.
    if (c.matches) {
      EXPECT_FALSE(compile(c.pattern, k_pathname_options).test(c.input));
    }
  }
}

TEST(matcher, plain_text_and_lone_wildcards_take_the_fast_paths) {
  EXPECT_EQ(compile("/a/b", k_pathname_options).kind(), matcher::strategy::exact_text);
  EXPECT_EQ(compile("", k_default_options).kind(), matcher::strategy::exact_text);
  EXPECT_EQ(compile("*", k_default_options).kind(), matcher::strategy::any_text);
  EXPECT_EQ(compile("(.*)", k_default_options).kind(), matcher::strategy::any_text);
  EXPECT_EQ(compile("/**", k_pathname_options).kind(), matcher::strategy::program);

  const matcher exact = compile("app.kova.app", k_hostname_options);
  EXPECT_TRUE(exact.test("app.kova.app"));
  EXPECT_FALSE(exact.test("app.kova.app."));
  EXPECT_FALSE(exact.test("APP.kova.app"));
  EXPECT_EQ(describe(exact.exec("app.kova.app")), "[]");
  const matcher any = compile("*", k_default_options);
  EXPECT_EQ(describe(any.exec("")), "['']");
  EXPECT_EQ(describe(any.exec("x y")), "[x y]");
}

}  // namespace
}  // namespace urlpattern::detail
