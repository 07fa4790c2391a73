// UTF-8 checks, repair and stepping, on the forms that decoders get wrong.
#include <string>

#include <gtest/gtest.h>

#include "support/utf8.hpp"

namespace {

namespace utf8 = support::utf8;

struct utf8_case {
  const char* name;
  std::string bytes;
  bool valid;
  std::string repaired;  // what a browser's decoder makes of it ("" = the same bytes)
};

const std::string k_fffd = "\xEF\xBF\xBD";

TEST(utf8, validity_and_repair) {
  const utf8_case cases[] = {
      {"empty", "", true, ""},
      {"ascii longer than a word", "http://localhost:5173/path", true, ""},
      {"two byte", "\xC2\xA0", true, ""},
      {"three byte", "\xE3\x80\x80", true, ""},
      {"four byte", "\xF0\x9F\x98\x80", true, ""},
      {"embedded nul", std::string("a\0b", 3), true, ""},
      {"lone continuation", "\x80", false, k_fffd},
      {"truncated two byte", "\xC2", false, k_fffd},
      {"truncated four byte then ascii", "\xF0\x9F\x98z", false, k_fffd + "z"},
      {"overlong slash", "\xC0\xAF", false, k_fffd + k_fffd},
      {"overlong three byte", "\xE0\x80\xAF", false, k_fffd + k_fffd + k_fffd},
      {"surrogate", "\xED\xA0\x80", false, k_fffd + k_fffd + k_fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, k_fffd + k_fffd + k_fffd + k_fffd},
      {"invalid lead", "\xFF", false, k_fffd},
      {"latin-1 after eight ascii bytes", "/home/ab/\xE9t\xE9", false, "/home/ab/" + k_fffd + "t" + k_fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << c.name;
    EXPECT_EQ(utf8::replace_invalid(c.bytes), c.valid ? c.bytes : c.repaired) << c.name;
  }
}

TEST(utf8, stepping_and_encoding_round_trip) {
  const std::string text = "a\xC2\xA0\xE3\x80\x80\xF0\x9F\x98\x80";
  const char32_t expected[] = {U'a', 0xA0, 0x3000, 0x1F600};
  std::string encoded;
  std::size_t at = 0;
  for (const char32_t c : expected) {
    const auto [code_point, length] = utf8::decode_at(text, at);
    EXPECT_EQ(code_point, c);
    at += length;
    utf8::append(encoded, c);
  }
  EXPECT_EQ(at, text.size());
  EXPECT_EQ(encoded, text);
  // Backwards from the end, the same code points in reverse.
  std::size_t end = text.size();
  for (auto it = std::rbegin(expected); it != std::rend(expected); ++it) {
    const auto [code_point, length] = utf8::decode_before(text, end);
    EXPECT_EQ(code_point, *it);
    end -= length;
  }
  EXPECT_EQ(end, 0u);
  // Checked stepping over anything: an ill-formed subpart is one step, as replace_invalid sees it.
  const std::string mixed = "\xC3\xA4\x80\xC0\xAF\xED\xA0\x80\xE2\x82z";
  const utf8::decoded steps[] = {{0xE4, 2},
                                 {utf8::k_ill_formed, 1},
                                 {utf8::k_ill_formed, 1},
                                 {utf8::k_ill_formed, 1},
                                 {utf8::k_ill_formed, 1},
                                 {utf8::k_ill_formed, 1},
                                 {utf8::k_ill_formed, 1},
                                 {utf8::k_ill_formed, 2},
                                 {U'z', 1}};
  std::size_t pos = 0;
  for (const auto& step : steps) {
    const auto got = utf8::decode_checked(mixed, pos);
    EXPECT_EQ(got.code_point, step.code_point) << "at " << pos;
    EXPECT_EQ(got.length, step.length) << "at " << pos;
    pos += got.length;
  }
  EXPECT_EQ(pos, mixed.size());
  EXPECT_EQ(utf8::ascii_prefix_length("abcdefghij\xC2\xA0"), 10u);
  EXPECT_TRUE(utf8::is_ascii("abcdefghijklmnop"));
}

}  // namespace
