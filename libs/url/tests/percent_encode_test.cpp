// The percent-encode sets and the encode/decode utilities.
#include <string>

#include <gtest/gtest.h>

#include "url/percent_encode.hpp"

namespace {

using url::encode_set;

// Membership of the ASCII code points that tell the sets apart, one column per set in chain order:
// c0_control, fragment, query, special_query, path, userinfo, component, form_urlencoded.
struct membership_row {
  char c;
  const char* in;  // eight '1'/'0'
};

constexpr encode_set k_sets[] = {encode_set::c0_control,    encode_set::fragment,       encode_set::query,
                                 encode_set::special_query, encode_set::path,           encode_set::userinfo,
                                 encode_set::component,     encode_set::form_urlencoded};

constexpr membership_row k_membership[] = {
    {'\x1F', "11111111"}, {'\x7F', "11111111"}, {' ', "01111111"}, {'"', "01111111"},  {'#', "00111111"},
    {'<', "01111111"},    {'>', "01111111"},    {'`', "01001111"}, {'\'', "00010001"}, {'?', "00001111"},
    {'^', "00001111"},    {'{', "00001111"},    {'}', "00001111"}, {'/', "00000111"},  {':', "00000111"},
    {';', "00000111"},    {'=', "00000111"},    {'@', "00000111"}, {'[', "00000111"},  {'\\', "00000111"},
    {']', "00000111"},    {'|', "00000111"},    {'$', "00000011"}, {'%', "00000011"},  {'&', "00000011"},
    {'+', "00000011"},    {',', "00000011"},    {'!', "00000001"}, {'(', "00000001"},  {')', "00000001"},
    {'~', "00000001"},    {'*', "00000000"},    {'-', "00000000"}, {'.', "00000000"},  {'_', "00000000"},
    {'a', "00000000"},    {'Z', "00000000"},    {'0', "00000000"},
};

TEST(encode_sets, hold_exactly_the_code_points_of_their_definition) {
  for (const auto& row : k_membership) {
    for (std::size_t s = 0; s < std::size(k_sets); ++s) {
      EXPECT_EQ(url::in_encode_set(static_cast<unsigned char>(row.c), k_sets[s]), row.in[s] == '1')
          << "code point 0x" << std::hex << int(row.c) << " in set " << std::dec << s;
    }
  }
}

TEST(encode_sets, every_set_holds_every_non_ascii_byte) {
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    for (const auto set : k_sets)
      EXPECT_TRUE(url::in_encode_set(static_cast<unsigned char>(byte), set)) << byte;
  }
}

TEST(percent_encode, utf8_with_upper_case_hex) {
  EXPECT_EQ(url::percent_encode("Say what\xE2\x80\xBD", encode_set::userinfo), "Say%20what%E2%80%BD");
  EXPECT_EQ(url::percent_encode("\xE2\x89\xA1", encode_set::userinfo), "%E2%89%A1");
  EXPECT_EQ(url::percent_encode("a b&c=d", encode_set::component), "a%20b%26c%3Dd");
  // The sets the parser uses leave "%" alone.
  EXPECT_EQ(url::percent_encode("100%", encode_set::path), "100%");
}

TEST(percent_encode, ill_formed_utf8_is_encoded_as_replacement_character) {
  EXPECT_EQ(url::percent_encode("a\xFF"
                                "b",
                                encode_set::c0_control),
            "a%EF%BF%BDb");
}

TEST(percent_encode, append_reports_whether_anything_was_encoded) {
  std::string out = "x";
  EXPECT_FALSE(url::percent_encode_append(out, "abc", encode_set::path));
  EXPECT_TRUE(url::percent_encode_append(out, "a c", encode_set::path));
  EXPECT_EQ(out, "xabca%20c");
}

TEST(percent_decode, decodes_only_complete_escapes) {
  EXPECT_EQ(url::percent_decode("%25%s%1G"), "%%s%1G");
  EXPECT_EQ(url::percent_decode("\xE2\x80\xBD%25%2E"), "\xE2\x80\xBD%.");
  EXPECT_EQ(url::percent_decode("%"), "%");
  EXPECT_EQ(url::percent_decode("%4"), "%4");
  EXPECT_EQ(url::percent_decode("a%4a"), "aJ");
  EXPECT_EQ(url::percent_decode("%00"), std::string(1, '\0'));
}

}  // namespace
