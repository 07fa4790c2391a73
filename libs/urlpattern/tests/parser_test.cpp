// Unit tests of the front half: tokenizer, pattern parser, pattern string generation and the constructor
// string parser. Each table row is one behaviour the standard's algorithms pin down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canonicalize.hpp"
#include "constructor_parser.hpp"
#include "parts.hpp"
#include "tokenizer.hpp"

namespace urlpattern::detail {
namespace {

// Leaves fixed text as written, so the parser is tested apart from URL canonicalization.
const encoding_callback k_identity = [](std::string_view text) -> support::result<std::string> {
  return std::string(text);
};

std::string describe(const std::vector<token>& tokens) {
  static const char* const k_names[] = {"open", "close", "regexp", "name", "char",
                                        "esc",  "mod",   "star",   "end",  "invalid"};
  std::string out;
  for (const token& t : tokens) {
    if (!out.empty()) out += ' ';
    out += k_names[static_cast<int>(t.type)];
    out += "(" + std::string(t.value) + ")@" + std::to_string(t.index);
  }
  return out;
}

struct token_case {
  const char* input;
  const char* strict;   // nullptr: strict tokenizing fails
  const char* lenient;  // what the lenient policy produces
};

const token_case k_token_cases[] = {
    {"/a*", "char(/)@0 char(a)@1 star(*)@2 end()@3", "char(/)@0 char(a)@1 star(*)@2 end()@3"},
    {":foo(x)?", "name(foo)@0 regexp(x)@4 mod(?)@7 end()@8", "name(foo)@0 regexp(x)@4 mod(?)@7 end()@8"},
    // A name runs while the code points are identifier characters; "-" ends it.
    {":a-b", "name(a)@0 char(-)@2 char(b)@3 end()@4", "name(a)@0 char(-)@2 char(b)@3 end()@4"},
    // Non-ASCII identifier characters (here "é" and U+E0100, an ID_Continue mark) belong to the name.
    {":caf\xC3\xA9", "name(caf\xC3\xA9)@0 end()@6", "name(caf\xC3\xA9)@0 end()@6"},
    {"\\{x\\}", "esc({)@0 char(x)@2 esc(})@3 end()@5", "esc({)@0 char(x)@2 esc(})@3 end()@5"},
    // Malformed syntax: rejected when strict, an invalid-char token when lenient.
    {":", nullptr, "invalid(:)@0 end()@1"},
    {"a\\", nullptr, "char(a)@0 invalid(\\)@1 end()@2"},
    {"(", nullptr, "invalid(()@0 end()@1"},
    {"()", nullptr, "invalid(()@0 char())@1 end()@2"},
    {"(?x)", nullptr, "invalid(()@0 mod(?)@1 char(x)@2 char())@3 end()@4"},
    // After a bad "(" the lenient tokenizer resumes right behind it, where "(x)" is a fine regexp token.
    {"((x))", nullptr, "invalid(()@0 regexp(x)@1 char())@4 end()@5"},
    {"(caf\xC3\xA9)", nullptr,
     "invalid(()@0 char(c)@1 char(a)@2 char(f)@3 char(\xC3\xA9)@4 char())@6 end()@7"},
    // Nested "(?" groups and escaped parentheses are part of one regexp token.
    {"((?:a)\\))", "regexp((?:a)\\))@0 end()@9", "regexp((?:a)\\))@0 end()@9"},
};

TEST(tokenizer, strict_and_lenient_policies) {
  for (const token_case& c : k_token_cases) {
    SCOPED_TRACE(c.input);
    const auto strict = tokenize(c.input, tokenize_policy::strict);
    if (c.strict == nullptr) {
      EXPECT_FALSE(strict.has_value());
    } else {
      ASSERT_TRUE(strict.has_value()) << strict.error().message;
      EXPECT_EQ(describe(*strict), c.strict);
    }
    const auto lenient = tokenize(c.input, tokenize_policy::lenient);
    ASSERT_TRUE(lenient.has_value());
    EXPECT_EQ(describe(*lenient), c.lenient);
  }
}

std::string describe(const part_list& parts) {
  static const char* const k_types[] = {"fixed", "regexp", "segment", "full"};
  static const char* const k_modifiers[] = {"", "?", "*", "+"};
  std::string out;
  for (const part& p : parts) {
    if (!out.empty()) out += ' ';
    out += k_types[static_cast<int>(p.type)];
    out += "[";
    if (!p.name.empty()) out += p.name + "|";
    out += p.prefix + "|" + p.value + "|" + p.suffix + "]";
    out += k_modifiers[static_cast<int>(p.modifier)];
  }
  return out;
}

struct parse_case {
  const char* pattern;
  pattern_options options;
  const char* parts;           // nullptr: parsing fails
  const char* pattern_string;  // the canonical form generated back from the parts
};

const parse_case k_parse_cases[] = {
    {"/foo/bar", k_pathname_options, "fixed[|/foo/bar|]", "/foo/bar"},
    // The path prefix "/" joins a group; any other character stays fixed text.
    {"/:id", k_pathname_options, "segment[id|/||]", "/:id"},
    {"/**", k_pathname_options, "full[0|/||]*", "/**"},
    {"/*", k_pathname_options, "full[0|/||]", "/*"},
    {"-:id", k_pathname_options, "fixed[|-|] segment[id|||]", "-:id"},
    {"*.kova.app", k_hostname_options, "full[0|||] fixed[|.kova.app|]", "*.kova.app"},
    // "{...}" without a modifier merges into fixed text; with one it is a part of its own.
    {"a{b}c", k_default_options, "fixed[|abc|]", "abc"},
    {"a{b}?c", k_default_options, "fixed[|a|] fixed[|b|]? fixed[|c|]", "a{b}?c"},
    {"{a:x.b}+", k_default_options, "segment[x|a||.b]+", "{a:x.b}+"},
    // "(.*)" and the delimiter's segment regexp are the wildcards themselves, not regexp groups.
    {"/(.*)", k_pathname_options, "full[0|/||]", "/*"},
    {"/([^\\/]+?)", k_pathname_options, "segment[0|/||]", "/([^\\/]+?)"},
    {"([^\\.]+?)", k_hostname_options, "segment[0|||]", "([^\\.]+?)"},
    {"/(\\d+)", k_pathname_options, "regexp[0|/|\\d+|]", "/(\\d+)"},
    // A "*" right after a name is its modifier, not a second wildcard.
    {":a*", k_default_options, "segment[a|||]*", ":a*"},
    // A name followed by name characters needs braces to read back as the same name.
    {"{:a}b", k_default_options, "segment[a|||] fixed[|b|]", "{:a}b"},
    {":a\\b", k_default_options, "segment[a|||] fixed[|b|]", nullptr},
    {":a(.*)", k_default_options, "full[a|||]", ":a(.*)"},
    {"*(.*)", k_default_options, "full[0|||] full[1|||]", "*(.*)"},
    {"/:a/:a", k_pathname_options, nullptr, nullptr},  // duplicate group name
    {"{a", k_default_options, nullptr, nullptr},
    {"a}", k_default_options, nullptr, nullptr},
    {"?", k_default_options, nullptr, nullptr},
    {"{{a}}", k_default_options, nullptr, nullptr},
};

TEST(pattern_parser, parts_and_pattern_strings) {
  for (const parse_case& c : k_parse_cases) {
    SCOPED_TRACE(c.pattern);
    const auto parts = parse_pattern_string(c.pattern, c.options, k_identity);
    if (c.parts == nullptr) {
      EXPECT_FALSE(parts.has_value());
      continue;
    }
    ASSERT_TRUE(parts.has_value()) << parts.error().message;
    EXPECT_EQ(describe(*parts), c.parts);
    const std::string generated = generate_pattern_string(*parts, c.options);
    if (c.pattern_string != nullptr) {
      EXPECT_EQ(generated, c.pattern_string);
    }
    // Whatever the canonical form is, it must parse back to the same parts.
    const auto reparsed = parse_pattern_string(generated, c.options, k_identity);
    ASSERT_TRUE(reparsed.has_value()) << generated;
    EXPECT_EQ(*reparsed, *parts) << generated;
  }
}

TEST(pattern_parser, encoder_errors_reject_the_pattern) {
  const encoding_callback refuse_x = [](std::string_view text) -> support::result<std::string> {
    if (text.find('x') != std::string_view::npos) return support::fail("no x");
    return std::string(text);
  };
  // Fixed text, a group's prefix and a group's suffix all pass through the encoder.
  for (const char* pattern : {"/x", "{x:a}", "{:a x}", "{x}?"}) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(parse_pattern_string(pattern, k_pathname_options, refuse_x).has_value());
  }
  EXPECT_TRUE(parse_pattern_string("/y/:a", k_pathname_options, refuse_x).has_value());
}

TEST(pattern_parser, regular_expression_text_follows_the_standard) {
  const struct {
    const char* pattern;
    pattern_options options;
    const char* regexp;
  } cases[] = {
      {"/**", k_pathname_options, "^(?:\\/((?:.*)(?:\\/(?:.*))*))?$"},
      {"/:id?", k_pathname_options, "^(?:\\/([^\\/]+?))?$"},
      {"*.kova.app", k_hostname_options, "^(.*)\\.kova\\.app$"},
      {"{a:x.b}+", k_default_options, "^(?:a((?:[^]+?)(?:\\.ba(?:[^]+?))*)\\.b)$"},
      {"{ab}*", k_default_options, "^(?:ab)*$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto parts = parse_pattern_string(c.pattern, c.options, k_identity);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(generate_regular_expression(*parts, c.options).first, c.regexp);
  }
}

struct constructor_case {
  const char* input;
  // protocol, username, password, hostname, port, pathname, search, hash; "-" for absent
  std::array<const char*, 8> components;
};

const constructor_case k_constructor_cases[] = {
    {"https://app.kova.app/**", {"https", "-", "-", "app.kova.app", "", "/**", "-", "-"}},
    {"https://*.kova.app/**", {"https", "-", "-", "*.kova.app", "", "/**", "-", "-"}},
    {"http://127.0.0.1:*/**", {"http", "-", "-", "127.0.0.1", "*", "/**", "-", "-"}},
    // A special scheme implies an authority even without "//", and a "/" path before a search.
    {"https:?q", {"https", "-", "-", "", "", "/", "q", "-"}},
    // ":" followed by identifier characters is a named group, never a separator: no protocol is found
    // here, so the whole string is a relative path ...
    {"https:example.com?q", {"-", "-", "-", "-", "-", "https:example.com", "q", "-"}},
    {"data:text/plain,hi", {"-", "-", "-", "-", "-", "data:text/plain,hi", "-", "-"}},
    // ... and ":pass" is a group inside the username; an escaped ":" separates the password.
    {"https://user:pass@host:8080/p?s#h", {"https", "user:pass", "-", "host", "8080", "/p", "s", "h"}},
    {"https://user\\:pass@host/", {"https", "user", "pass", "host", "", "/", "-", "-"}},
    // ":" inside brackets belongs to the IPv6 address.
    {"http://[::1]:8080/", {"http", "-", "-", "[::1]", "8080", "/", "-", "-"}},
    // Separators inside "{...}" do not split components.
    {"https://{a:b}.example/", {"https", "-", "-", "{a:b}.example", "", "/", "-", "-"}},
    // "?" after a group is a modifier, not the start of the search.
    {"https://example.com/:id?", {"https", "-", "-", "example.com", "", "/:id?", "-", "-"}},
    // An escaped "?" is still a plain character, and so it does start the search.
    {"https://example.com/:id\\?x", {"https", "-", "-", "example.com", "", "/:id", "x", "-"}},
    // Non-special schemes have an opaque path unless "//" follows.
    // Leaving the protocol for a later component gives the skipped host an empty pattern (a URL like this
    // has no host), not a wildcard.
    {"data:,hi", {"data", "-", "-", "", "", ",hi", "-", "-"}},
    {"foo://h/p", {"foo", "-", "-", "h", "", "/p", "-", "-"}},
    // Relative patterns start at the path, the search or the hash.
    {"/a/b", {"-", "-", "-", "-", "-", "/a/b", "-", "-"}},
    {"?q=1", {"-", "-", "-", "-", "-", "-", "q=1", "-"}},
    {"#top", {"-", "-", "-", "-", "-", "-", "-", "top"}},
    // A hash after the host fills in the path and the search with "empty" rather than leaving wildcards.
    {"https://h#x", {"https", "-", "-", "h", "", "/", "", "x"}},
};

TEST(constructor_parser, splits_components) {
  for (const constructor_case& c : k_constructor_cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = parse_constructor_string(c.input);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    const std::optional<std::string>* fields[] = {&parsed->protocol, &parsed->username, &parsed->password,
                                                  &parsed->hostname, &parsed->port,     &parsed->pathname,
                                                  &parsed->search,   &parsed->hash};
    for (std::size_t i = 0; i < 8; ++i) {
      const std::string actual = *fields[i] ? **fields[i] : "-";
      EXPECT_EQ(actual, c.components[i]) << "component " << i;
    }
  }
}

TEST(canonicalize, components_take_url_spelling) {
  EXPECT_EQ(canonicalize_protocol("HTTPS").value(), "https");
  EXPECT_FALSE(canonicalize_protocol("ht tp").has_value());
  EXPECT_EQ(canonicalize_hostname("APP.Kova.App").value(), "app.kova.app");
  EXPECT_EQ(canonicalize_hostname("b\xC3\xBC\x63her.example").value(), "xn--bcher-kva.example");
  EXPECT_FALSE(canonicalize_hostname("a b").has_value());
  EXPECT_EQ(canonicalize_port("443", "https").value(), "");
  EXPECT_EQ(canonicalize_port("443", "http").value(), "443");
  EXPECT_EQ(canonicalize_port("443").value(), "443");
  EXPECT_FALSE(canonicalize_port("65536").has_value());
  // The port parser stops at the first non-digit and keeps what it has; it fails only with no digits.
  EXPECT_EQ(canonicalize_port("8a").value(), "8");
  EXPECT_FALSE(canonicalize_port("a8").has_value());
  // A piece of a path keeps its relative form; only its characters are encoded.
  EXPECT_EQ(canonicalize_pathname("a b").value(), "a%20b");
  EXPECT_EQ(canonicalize_pathname(".").value(), ".");
  EXPECT_EQ(canonicalize_pathname("/a/../b").value(), "/b");
  EXPECT_EQ(canonicalize_search("a b").value(), "a%20b");
  EXPECT_EQ(canonicalize_hash("a b").value(), "a%20b");
  EXPECT_EQ(canonicalize_ipv6_hostname("[::AB]").value(), "[::ab]");
  EXPECT_FALSE(canonicalize_ipv6_hostname("[::g]").has_value());
}

}  // namespace
}  // namespace urlpattern::detail
