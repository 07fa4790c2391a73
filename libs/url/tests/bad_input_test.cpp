// Hostile bytes: ill-formed UTF-8, NULs and a very large input give a URL or an error, never a crash.
#include <string>

#include <gtest/gtest.h>

#include "url/url.hpp"
#include "wpt_support.hpp"

namespace {

struct utf8_row {
  const char* what;
  std::string input;
  std::string href;  // "" when the parse must fail
};

void PrintTo(const utf8_row& row, std::ostream* os) {
  *os << row.what;
}

class ill_formed_utf8 : public testing::TestWithParam<utf8_row> {};

// Ill-formed UTF-8 is read as U+FFFD (one per maximal ill-formed subsequence, as the Encoding Standard's
// decoder does), which then goes through the URL parser like any other code point.
TEST_P(ill_formed_utf8, is_read_as_replacement_characters) {
  const utf8_row& row = GetParam();
  const url_test::exact_buffer input(row.input);
  const auto parsed = url::parse(input.view());
  if (row.href.empty()) {
    EXPECT_FALSE(parsed.has_value()) << "parsed as " << parsed->href();
  } else {
    ASSERT_TRUE(parsed.has_value()) << url::to_string(parsed.error());
    EXPECT_EQ(parsed->href(), row.href);
  }
}

const utf8_row k_utf8_rows[] = {
    {"lone continuation byte in the path", "http://h/a\x80z", "http://h/a%EF%BF%BDz"},
    {"truncated sequence at the end", "http://h/\xE2\x82", "http://h/%EF%BF%BD"},
    {"truncated sequence before ASCII", "http://h/\xE2\x82z", "http://h/%EF%BF%BDz"},
    {"overlong encoding of /", "http://h/\xC0\xAF", "http://h/%EF%BF%BD%EF%BF%BD"},
    {"UTF-8 encoded surrogate", "http://h/\xED\xA0\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {"code point above U+10FFFF", "http://h/\xF4\x90\x80\x80",
     "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {"byte FF in the query", "http://h/?\xFF", "http://h/?%EF%BF%BD"},
    {"byte FE in the fragment", "http://h/#\xFE", "http://h/#%EF%BF%BD"},
    {"ill-formed byte in an opaque path", "data:\x80", "data:%EF%BF%BD"},
    {"ill-formed byte in the username", "http://\x80@h/", "http://%EF%BF%BD@h/"},
    {"ill-formed byte in an opaque host", "foo://\x80/", "foo://%EF%BF%BD/"},
    {"ill-formed byte in a domain", "http://a\x80.com/", ""},
    {"ill-formed byte in the scheme", "ht\x80tp://h/", ""},
    {"trailing ill-formed byte after C0 trimming", "http://h/ \x80", "http://h/%20%EF%BF%BD"},
};

INSTANTIATE_TEST_SUITE_P(table, ill_formed_utf8, testing::ValuesIn(k_utf8_rows),
                         [](const testing::TestParamInfo<utf8_row>& row_info) {
                           return "row" + std::to_string(row_info.index);
                         });

TEST(nul_bytes, are_c0_controls_everywhere) {
  // Leading and trailing NULs are trimmed; inside a path, query or fragment they are percent-encoded.
  static constexpr char k_text[] = "\0http://h/a\0b?c\0d#e\0f\0";
  const std::string input(k_text, sizeof k_text - 1);
  const auto parsed = url::parse(url_test::exact_buffer(input).view());
  ASSERT_TRUE(parsed.has_value()) << url::to_string(parsed.error());
  EXPECT_EQ(parsed->href(), "http://h/a%00b?c%00d#e%00f");
}

TEST(nul_bytes, only_nuls_is_an_empty_input) {
  const auto parsed = url::parse(url_test::exact_buffer(std::string(64, '\0')).view());
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), url::parse_error::relative_url_without_base);
}

// One large input: 100 MB of path in long segments, each ending in a byte to encode. The parser keeps no
// recursion and no per-segment list, so this is one linear pass (and copies plain runs whole).
TEST(large_input, hundred_megabytes_of_path_parse_in_one_pass) {
  constexpr std::size_t k_run = (1u << 20) - 3;
  constexpr std::size_t k_chunks = 100;
  const std::string chunk = std::string(k_run, 'a') + " /";  // becomes "/aaa...a%20"
  std::string input = "http://example.com/";
  input.reserve(input.size() + k_chunks * chunk.size());
  for (std::size_t i = 0; i < k_chunks; ++i) input += chunk;

  const auto parsed = url::parse(input);
  ASSERT_TRUE(parsed.has_value()) << url::to_string(parsed.error());
  const std::string_view path = parsed->path();
  // Each chunk is one segment, "/" + the run + "%20"; the final "/" leaves an empty last segment.
  ASSERT_EQ(path.size(), k_chunks * (1 + k_run + 3) + 1);
  EXPECT_EQ(path.substr(k_run - 3, 9), "aaaa%20/a");
  EXPECT_EQ(path.substr(path.size() - 5), "a%20/");
}

}  // namespace
