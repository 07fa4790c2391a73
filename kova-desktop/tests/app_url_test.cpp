// Application URL resolution: the environment value, trimmed of white space then trailing "/".
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app_url.hpp"

namespace {

using kova_desktop::k_default_app_url;
using kova_desktop::resolve_app_url_from;

// Checks how the application URL is derived from an environment value, through a table of single
// values, a sweep over white space and calls that change the real environment. The table and the
// sweep pass the value to resolve_app_url_from by pointer, so they leave the process environment
// alone; only the environment test goes through resolve_app_url and depends on the order of its
// setenv and unsetenv calls. Each `name` becomes part of a test name, so it must be unique and
// hold only letters, digits and underscores.
struct url_case {
  const char* name;
  std::string value;
  std::string expected;
};

class resolve_app_url_table : public testing::TestWithParam<url_case> {};

TEST_P(resolve_app_url_table, resolves) {
  const auto& c = GetParam();
  EXPECT_EQ(resolve_app_url_from(&c.value), c.expected) << "value: \"" << c.value << "\"";
}

const std::string k_default(k_default_app_url);

INSTANTIATE_TEST_SUITE_P(
    cases, resolve_app_url_table,
    testing::Values(url_case{"empty", "", k_default}, url_case{"blank", "  \t\n", k_default},
                    url_case{"not_utf8", "http://localhost:5173/\xFF", k_default},
                    url_case{"plain", "http://localhost:5173", "http://localhost:5173"},
                    url_case{"one_slash", "http://localhost:5173/", "http://localhost:5173"},
                    url_case{"padded_path", "  http://localhost:5173/app///  ", "http://localhost:5173/app"},
                    url_case{"nbsp_and_ideographic", "\xC2\xA0http://localhost:5173\xE3\x80\x80",
                             "http://localhost:5173"},
                    url_case{"slash_space_slash", "http://localhost:5173/ /", "http://localhost:5173/ "},
                    url_case{"only_slash", "/", ""}, url_case{"only_slashes", "///", ""},
                    url_case{"no_normalisation", "HTTP://LOCALHOST:80/", "HTTP://LOCALHOST:80"},
                    url_case{"no_scheme_check", "localhost:5173", "localhost:5173"},
                    url_case{"backslash_stays", "http://localhost:5173\\", "http://localhost:5173\\"},
                    url_case{"white_space_after_slash_removal_stays", "http://a/ /", "http://a/ "},
                    url_case{"zero_width_is_not_white_space", "\xE2\x80\x8Bhttp://a\xEF\xBB\xBF",
                             "\xE2\x80\x8Bhttp://a\xEF\xBB\xBF"},
                    url_case{"mongolian_vowel_separator_is_not_white_space", "http://a\xE1\xA0\x8E",
                             "http://a\xE1\xA0\x8E"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Every White_Space code point is trimmed at either end, and none of them is taken for "/".
TEST(resolve_app_url, every_white_space_code_point_is_trimmed) {
  const char* spaces[] = {
      "\t",           "\n",           "\v",           "\f",           "\r",           " ",
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  // The loop would still pass if an entry were lost, so the count is pinned.
  ASSERT_EQ(std::size(spaces), 25u);
  for (const char* s : spaces) {
    // The closing "/" sits inside the white space: it goes only if the trimming comes first.
    const std::string value = std::string(s) + "http://x/" + s;
    EXPECT_EQ(resolve_app_url_from(&value), "http://x") << "white space bytes: " << testing::PrintToString(s);
    // Two in a row need repeated trimming; what is left is empty, hence the default.
    const std::string alone = std::string(s) + s;
    EXPECT_EQ(resolve_app_url_from(&alone), k_default) << testing::PrintToString(s);
  }
}

TEST(resolve_app_url, reads_the_environment_on_every_call) {
  ::unsetenv("KOVA_DESKTOP_URL");
  EXPECT_EQ(kova_desktop::resolve_app_url(), k_default);
  // A null pointer stands for an unset variable.
  EXPECT_EQ(resolve_app_url_from(nullptr), k_default);
  ::setenv("KOVA_DESKTOP_URL", "http://127.0.0.1:1/", 1);
  EXPECT_EQ(kova_desktop::resolve_app_url(), "http://127.0.0.1:1");
  ::setenv("KOVA_DESKTOP_URL", "http://127.0.0.1:2", 1);
  // Port 2 after port 1 shows that no earlier answer is cached.
  EXPECT_EQ(kova_desktop::resolve_app_url(), "http://127.0.0.1:2");
  ::unsetenv("KOVA_DESKTOP_URL");
}

// Blank input yields the default exactly as written, so it must already have the trimmed form.
TEST(resolve_app_url, default_is_an_https_origin_without_trailing_slash) {
  // Searching backwards from position 0 can match only at the start, making this a prefix test.
  EXPECT_EQ(k_default.rfind("https://", 0), 0u);
  EXPECT_NE(k_default.back(), '/');
}

}  // namespace
