// The bridge's platform-neutral half: message decoding, the key, reply envelopes, script JSON.
#include <gtest/gtest.h>

#include "common/bridge.hpp"
#include "common/json.hpp"

namespace {

using webshell::bridge::decode;

struct bad_call {
  const char* name;
  std::string text;
  std::string error;  // what the page's call fails with
};

TEST(decode, accepts_exactly_the_two_members) {
  auto m = decode(R"({"cmd":"install_desktop_update","args":{"x":[1,2]}})");
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(m->command, "install_desktop_update");
  EXPECT_EQ(m->args["x"][1], 2);
}

TEST(decode, refuses_malformed_calls_with_their_reason) {
  const std::string not_json = "invalid call: not JSON";
  const std::string members = "invalid call: members must be exactly cmd and args";
  // Some rows also fix which check answers first. The bare number is not an object, yet its range
  // error is reported, and the oversized run of spaces is refused for its size, not as bad JSON.
  // The repeated member must be noticed while parsing: an object that kept one value for each name
  // would end up with just cmd and args and pass. 1e400 is valid JSON but exceeds the largest
  // double, about 1.8e308.
  const bad_call cases[] = {
      {"empty", "", not_json},
      {"not json", "hello", not_json},
      {"truncated", R"({"cmd":")", not_json},
      {"trailing garbage", R"({"cmd":"a","args":{}} x)", not_json},
      {"array", "[]", "invalid call: not a JSON object"},
      {"string", R"("text")", "invalid call: not a JSON object"},
      {"array of three", R"([1,2,3])", "invalid call: not a JSON object"},
      {"missing args", R"({"cmd":"a"})", members},
      {"extra member", R"({"cmd":"a","args":{},"id":1})", members},
      {"repeated member", R"({"cmd":"a","args":{},"cmd":"b"})", members},
      {"cmd not a string", R"({"cmd":["a"],"args":{}})", "invalid call: command name is not a string"},
      {"cmd empty", R"({"cmd":"","args":{}})", "invalid call: empty command name"},
      {"cmd too long", R"({"cmd":")" + std::string(257, 'a') + R"(","args":{}})",
       "invalid call: command name longer than 256 bytes"},
      {"args an array", R"({"cmd":"a","args":[]})", "invalid call: arguments are not an object"},
      {"args null", R"({"cmd":"a","args":null})", "invalid call: arguments are not an object"},
      {"number beyond a double", R"({"cmd":"a","args":{"n":1e400}})", "invalid call: number out of range"},
      {"number alone beyond a double", "4441984e4400006", "invalid call: number out of range"},
      {"lone high surrogate", R"({"cmd":"\ud800","args":{}})", "invalid call: lone surrogate in a string"},
      {"lone low surrogate", R"({"cmd":"a","args":{"s":"x\udc00"}})",
       "invalid call: lone surrogate in a string"},
      {"deep nesting",
       R"({"cmd":"a","args":{"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}}",
       "invalid call: nesting deeper than 64"},
      {"too large", std::string(webshell::bridge::k_max_call_bytes + 1, ' '),
       "invalid call: larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    // An exact-size heap copy, so a read past the end is caught under AddressSanitizer.
    std::unique_ptr<char[]> copy(new char[c.text.size()]);
    std::copy(c.text.begin(), c.text.end(), copy.get());
    // The copy has no terminating zero, so decode has to rely on the length alone. For the empty
    // row the view has length 0 over a zero-length array.
    auto decoded = decode(std::string_view(copy.get(), c.text.size()));
    // An accepted call has no error to read, so the test stops here before the next line asks for
    // one.
    ASSERT_FALSE(decoded.has_value()) << c.name;
    EXPECT_EQ(decoded.error().message, c.error) << c.name;
  }
  // 64 levels of nesting are accepted (the call, its arguments and 62 arrays); one more is not.
  const auto nested = [](int arrays) {
    return R"({"cmd":"a","args":{"x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}}";
  };
  EXPECT_TRUE(decode(nested(62)).has_value());
  EXPECT_FALSE(decode(nested(63)).has_value());
}

TEST(launch_key, draws_a_fresh_key_and_compares_exactly) {
  auto a = webshell::bridge::launch_key::generate();
  auto b = webshell::bridge::launch_key::generate();
  // Generating a key can come back without one, and everything below dereferences both results.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->hex().size(), 32u);
  EXPECT_NE(a->hex(), b->hex());
  EXPECT_TRUE(a->matches(a->hex()));
  EXPECT_FALSE(a->matches(b->hex()));
  std::string almost = a->hex();
  // Picks a digit that surely differs from the last one, so 31 of the 32 digits still agree and a
  // comparison that stops early would be caught. The two checks after it cover length: a
  // comparison over just the given characters would accept the 31-digit prefix and the empty
  // string.
  almost.back() = almost.back() == '0' ? '1' : '0';
  EXPECT_FALSE(a->matches(almost));
  EXPECT_FALSE(a->matches(a->hex().substr(0, 31)));
  EXPECT_FALSE(a->matches(""));
}

TEST(reply_envelope, carries_values_and_error_texts_unchanged) {
  // The envelopes are compared as whole text, so the order of the members counts too: "error"
  // before "ok", and "ok" before "value".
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
      {"</script><script>alert(1)</script>",
       R"("\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e")"},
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
