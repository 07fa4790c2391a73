// The bridge's platform-neutral half: message decoding, the key, reply envelopes, script JSON.
#include <gtest/gtest.h>

#include "webshell/bridge.hpp"
#include "webshell/json.hpp"

namespace {

using webshell::bridge::decode;

const std::string k_key = "0123456789abcdef0123456789abcdef";

struct bad_message {
  const char* name;
  std::string text;
};

TEST(decode, accepts_exactly_the_three_members) {
  auto m = decode(R"({"key":")" + k_key + R"(","cmd":"install_desktop_update","args":{"x":[1,2]}})");
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(m->key, k_key);
  EXPECT_EQ(m->command, "install_desktop_update");
  EXPECT_EQ(m->args["x"][1], 2);
}

TEST(decode, refuses_malformed_messages) {
  const std::string ok_key = R"("key":")" + k_key + R"(")";
  const bad_message cases[] = {
      {"empty", ""},
      {"not json", "hello"},
      {"truncated", R"({"key":")"},
      {"array", "[]"},
      {"string", R"("text")"},
      {"missing args", "{" + ok_key + R"(,"cmd":"a"})"},
      {"missing key", R"({"cmd":"a","args":{}})"},
      {"extra member", "{" + ok_key + R"(,"cmd":"a","args":{},"id":1})"},
      {"repeated member", "{" + ok_key + R"(,"cmd":"a","args":{},"cmd":"b"})"},
      {"key not a string", R"({"key":1,"cmd":"a","args":{}})"},
      {"key too short", R"({"key":"0123","cmd":"a","args":{}})"},
      {"key upper case hex", R"({"key":")" + std::string(32, 'A') + R"(","cmd":"a","args":{}})"},
      {"cmd not a string", "{" + ok_key + R"(,"cmd":["a"],"args":{}})"},
      {"cmd empty", "{" + ok_key + R"(,"cmd":"","args":{}})"},
      {"cmd too long", "{" + ok_key + R"(,"cmd":")" + std::string(257, 'a') + R"(","args":{}})"},
      {"args an array", "{" + ok_key + R"(,"cmd":"a","args":[]})"},
      {"args null", "{" + ok_key + R"(,"cmd":"a","args":null})"},
      {"lone surrogate", "{" + ok_key + R"(,"cmd":"\ud800","args":{}})"},
      {"trailing garbage", "{" + ok_key + R"(,"cmd":"a","args":{}} x)"},
      {"deep nesting", "{" + ok_key + R"(,"cmd":"a","args":{"x":)" + std::string(100000, '[') +
                           std::string(100000, ']') + "}}"},
      {"too large", std::string(webshell::bridge::k_max_message_bytes + 1, ' ')},
  };
  for (const auto& c : cases) {
    // An exact-size heap copy, so a read past the end is caught under AddressSanitizer.
    std::unique_ptr<char[]> copy(new char[c.text.size()]);
    std::copy(c.text.begin(), c.text.end(), copy.get());
    EXPECT_FALSE(decode(std::string_view(copy.get(), c.text.size())).has_value()) << c.name;
  }
}

TEST(launch_key, draws_a_fresh_key_and_compares_exactly) {
  auto a = webshell::bridge::launch_key::generate();
  auto b = webshell::bridge::launch_key::generate();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->hex().size(), 32u);
  EXPECT_NE(a->hex(), b->hex());
  EXPECT_TRUE(a->matches(a->hex()));
  EXPECT_FALSE(a->matches(b->hex()));
  std::string almost = a->hex();
  almost.back() = almost.back() == '0' ? '1' : '0';
  EXPECT_FALSE(a->matches(almost));
  EXPECT_FALSE(a->matches(a->hex().substr(0, 31)));
  EXPECT_FALSE(a->matches(""));
}

TEST(reply_envelope, carries_values_and_error_texts_unchanged) {
  EXPECT_EQ(webshell::bridge::encode_success(nullptr), R"({"ok":true,"value":null})");
  EXPECT_EQ(webshell::bridge::encode_failure("download failed"), R"({"error":"download failed","ok":false})");
  EXPECT_EQ(webshell::bridge::not_allowed_text("x y"), "Command x y not allowed by ACL");
  EXPECT_EQ(webshell::bridge::not_found_text("x"), "Command x not found");
}

TEST(script_json, cannot_close_a_script_element_or_break_a_string_literal) {
  struct script_case {
    std::string in;
    std::string out;
  };
  const script_case cases[] = {
      {"plain", R"("plain")"},
      {"it's \"quoted\"", R"("it's \"quoted\"")"},
      {"</script><script>alert(1)</script>", R"("\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e")"},
      {"a&b", R"("a\u0026b")"},
      {"line\xE2\x80\xA8sep\xE2\x80\xA9para", R"("line\u2028sep\u2029para")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"bad \xFF utf8", "\"bad \xEF\xBF\xBD utf8\""},
  };
  for (const auto& c : cases) EXPECT_EQ(webshell::script_string_literal(c.in), c.out) << c.in;
  // Keys are escaped the same way.
  EXPECT_EQ(webshell::to_script_json({{"</a>", 1}}), R"({"\u003c/a\u003e":1})");
}

}  // namespace
