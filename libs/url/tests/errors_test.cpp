// Which description a failed parse carries: one table row per class of input, with the text it must show.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "detail.hpp"
#include "url/url.hpp"

namespace {

struct failure_row {
  const char* input_class;
  std::string input;
  const char* description;
};

void PrintTo(const failure_row& row, std::ostream* os) {
  *os << row.input_class << ": \"" << row.input << "\"";
}

class failure_description : public testing::TestWithParam<failure_row> {};

TEST_P(failure_description, names_the_cause) {
  const failure_row& row = GetParam();
  const auto parsed = url::parse(row.input);
  ASSERT_FALSE(parsed.has_value()) << "parsed as " << parsed->href();
  EXPECT_EQ(url::to_string(parsed.error()), row.description);
}

// input class -> text.
const failure_row k_rows[] = {
    {"empty text", "", "relative URL without a base"},
    {"starts with a digit", "127.0.0.1:8080", "relative URL without a base"},
    {"starts with a slash", "/", "relative URL without a base"},
    {"path-relative text", "index.html", "relative URL without a base"},
    {"fragment only", "#top", "relative URL without a base"},
    {"scheme with an invalid code point", "ht tp://example.com/", "relative URL without a base"},
    {"only C0 controls and spaces", "\x01 \x1F ", "relative URL without a base"},
    {"http without host", "http://", "empty host"},
    {"https with only slashes", "https:///", "empty host"},
    {"ws with a query at once", "ws://?q", "empty host"},
    {"wss with a fragment at once", "wss://#f", "empty host"},
    {"ftp with credentials and no host", "ftp://user:pass@/", "empty host"},
    {"special host missing before the port", "http://:80/", "empty host"},
    {"non-special with credentials and no host", "foo://user@/", "empty host"},
    {"port with a letter", "http://example.com:8o/", "invalid port number"},
    {"port above 65535", "http://localhost:70000", "invalid port number"},
    {"port with a sign", "http://example.com:-1/", "invalid port number"},
    {"non-special port above 65535", "foo://example.com:65536/", "invalid port number"},
    {"numeric last label, IPv4 out of range", "http://1.2.3.256/", "invalid IPv4 address"},
    {"numeric last label, too many parts", "http://1.2.3.4.5/", "invalid IPv4 address"},
    {"numeric last label, bad octal", "http://09/", "invalid IPv4 address"},
    {"numeric last label after a name", "http://example.1/", "invalid IPv4 address"},
    {"hex last label after a name", "http://example.0x1/", "invalid IPv4 address"},
    {"unclosed bracket", "http://[::1/", "invalid IPv6 address"},
    {"too few IPv6 pieces", "http://[1:2:3]/", "invalid IPv6 address"},
    {"two compressions", "http://[1::2::3]/", "invalid IPv6 address"},
    {"bad embedded IPv4", "http://[::1.2.3.]/", "invalid IPv6 address"},
    {"IPv6 in a non-special URL", "foo://[zz]/", "invalid IPv6 address"},
    {"forbidden code point in a domain", "http://exa<mple.com/", "invalid domain character"},
    {"percent-encoded forbidden code point", "http://exa%25mple.com/", "invalid domain character"},
    {"NUL in a domain", std::string("http://a\0b/", 11), "invalid domain character"},
    {"forbidden code point in an opaque host", "foo://a<b/", "invalid domain character"},
    {"forbidden code point in a file host", "file://a^b/c", "invalid domain character"},
    {"mapping produces a forbidden code point",
     "http://a\xEF\xBC\x85"
     "b/",
     "invalid domain character"},
    {"joiner outside its context",
     "http://a\xE2\x80\x8D"
     "b/",
     "invalid international domain name"},
    {"invalid Punycode", "http://xn--a.\xC3\x9F/", "invalid international domain name"},
    {"percent-encoded bytes that are not UTF-8", "http://%FF.example/", "invalid international domain name"},
    {"nothing left after mapping", "http://\xC2\xAD/", "invalid international domain name"},
};

INSTANTIATE_TEST_SUITE_P(table, failure_description, testing::ValuesIn(k_rows),
                         [](const testing::TestParamInfo<failure_row>& row_info) {
                           std::string name;
                           for (const char c : std::string(row_info.param.input_class)) {
                             name += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
                           }
                           return name;
                         });

// The setup hook shows these texts to people: each cause has its own, fixed wording.
TEST(parse_error, every_cause_has_a_distinct_text) {
  const url::parse_error all[] = {url::parse_error::relative_url_without_base,
                                  url::parse_error::empty_host,
                                  url::parse_error::invalid_port,
                                  url::parse_error::invalid_ipv4,
                                  url::parse_error::invalid_ipv6,
                                  url::parse_error::invalid_domain_character,
                                  url::parse_error::invalid_idn,
                                  url::parse_error::too_long,
                                  url::parse_error::invalid_scheme};
  std::set<std::string_view> texts;
  for (const auto error : all) texts.insert(url::to_string(error));
  EXPECT_EQ(texts.size(), std::size(all));
  EXPECT_EQ(url::to_string(url::parse_error::too_long), "URLs more than 4 GB are not supported");
}

// The size limit applies to the input and to what the URL would serialize to. The real limit is 4 GB; the
// same checks run here with a small one.
TEST(too_long, input_longer_than_the_limit) {
  const auto parsed = url::detail::parse_with_limit("http://example.com/abcdef", nullptr, 16);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), url::parse_error::too_long);
}

TEST(too_long, output_grows_past_the_limit_through_percent_encoding) {
  // 24 bytes in, but every space becomes "%20".
  const std::string input = "http://h/" + std::string(15, ' ') + "x";
  ASSERT_TRUE(url::detail::parse_with_limit(input, nullptr, 80).has_value());
  const auto parsed = url::detail::parse_with_limit(input, nullptr, 60);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), url::parse_error::too_long);
}

TEST(too_long, base_counts_toward_the_result) {
  const auto base = url::parse("http://h/" + std::string(40, 'a') + "/b");
  ASSERT_TRUE(base.has_value());
  const auto parsed = url::detail::parse_with_limit("c", &*base, 60);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), url::parse_error::too_long);
}

TEST(too_long, real_limit_rejects_a_view_longer_than_4_gb_before_reading_it) {
  // Only the size is looked at: the view's bytes past the first are never read.
  const char byte = 'h';
  const std::string_view huge(&byte, std::size_t{1} << 32);
  const auto parsed = url::parse(huge);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), url::parse_error::too_long);
}

}  // namespace
