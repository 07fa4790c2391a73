// The host parser's layers on their own: IPv4 number forms, IPv6 compression, opaque hosts and IDNA modes.
#include <string>

#include <gtest/gtest.h>

#include "host.hpp"
#include "url/url.hpp"

namespace {

struct host_row {
  const char* input;
  bool is_opaque;
  const char* serialized;  // nullptr: failure
  url::host_type type;
};

void PrintTo(const host_row& row, std::ostream* os) {
  *os << '"' << row.input << '"' << (row.is_opaque ? " (opaque)" : "");
}

class host_parser : public testing::TestWithParam<host_row> {};

TEST_P(host_parser, parses_and_serializes) {
  const host_row& row = GetParam();
  const auto host = url::detail::parse_host(row.input, row.is_opaque);
  if (row.serialized == nullptr) {
    EXPECT_FALSE(host.has_value()) << "parsed as " << host->serialized;
    return;
  }
  ASSERT_TRUE(host.has_value()) << url::to_string(host.error());
  EXPECT_EQ(host->serialized, row.serialized);
  EXPECT_EQ(host->type, row.type);
}

using url::host_type;

const host_row k_hosts[] = {
    // IPv4 in every number form: decimal, octal, hex, and with fewer than four parts.
    {"192.168.0.1", false, "192.168.0.1", host_type::ipv4},
    {"0300.0250.0.01", false, "192.168.0.1", host_type::ipv4},
    {"0xC0.0xa8.0x0.0X1", false, "192.168.0.1", host_type::ipv4},
    {"192.168.1", false, "192.168.0.1", host_type::ipv4},     // last part fills two bytes
    {"192.11010049", false, "192.168.0.1", host_type::ipv4},  // last part fills three bytes
    {"3232235521", false, "192.168.0.1", host_type::ipv4},    // one part fills all four
    {"0xffffffff", false, "255.255.255.255", host_type::ipv4},
    {"0x", false, "0.0.0.0", host_type::ipv4},
    {"1.2.3.4.", false, "1.2.3.4", host_type::ipv4},  // one trailing dot is allowed
    {"000000000000000000001.2.3.4", false, "1.2.3.4", host_type::ipv4},
    {"0x100000000", false, nullptr, host_type::none},  // 2^32
    {"1.2.3.256", false, nullptr, host_type::none},
    {"1.256.3", false, nullptr, host_type::none},  // only the last part may exceed a byte
    {"256.1.1.1", false, nullptr, host_type::none},
    {"1.2.3.4.5", false, nullptr, host_type::none},
    {"1.2..4", false, nullptr, host_type::none},
    {"08", false, nullptr, host_type::none},
    {"99999999999999999999999", false, nullptr, host_type::none},
    {"foo.0x", false, nullptr, host_type::none},
    {"foo.09", false, nullptr, host_type::none},
    {"0x.foo", false, "0x.foo", host_type::domain},  // only the last label decides
    {"1.2.3.4x", false, "1.2.3.4x", host_type::domain},
    // IPv6: compression, embedded IPv4, and the serializer's choice of the longest zero run.
    {"[0:0:0:0:0:0:0:1]", false, "[::1]", host_type::ipv6},
    {"[::]", false, "[::]", host_type::ipv6},
    {"[1:0:0:2:0:0:0:3]", false, "[1:0:0:2::3]", host_type::ipv6},
    {"[1:0:0:2:2:0:0:3]", false, "[1::2:2:0:0:3]", host_type::ipv6},     // first of equal runs
    {"[1:2:3:4:5:6:0:8]", false, "[1:2:3:4:5:6:0:8]", host_type::ipv6},  // a single zero is not compressed
    {"[::ffff:192.168.0.1]", false, "[::ffff:c0a8:1]", host_type::ipv6},
    {"[ABCD::EF]", false, "[abcd::ef]", host_type::ipv6},
    {"[::1]", true, "[::1]", host_type::ipv6},
    {"[::1", false, nullptr, host_type::none},
    {"[1:2:3:4:5:6:7:8:9]", false, nullptr, host_type::none},
    {"[12345::]", false, nullptr, host_type::none},
    {"[::1.2.3]", false, nullptr, host_type::none},
    {"[::1.2.3.04]", false, nullptr, host_type::none},
    {"[1:2:3:4:5:6:7:1.2.3.4]", false, nullptr, host_type::none},
    {"[:1]", false, nullptr, host_type::none},
    {"[1:]", false, nullptr, host_type::none},
    // Opaque hosts keep case and percent-escapes, and encode C0 controls and non-ASCII.
    {"EXAMPLE.COM", true, "EXAMPLE.COM", host_type::opaque},
    {"example%2Ecom", true, "example%2Ecom", host_type::opaque},
    {"fa\xC3\x9F.example", true, "fa%C3%9F.example", host_type::opaque},
    {"0", true, "0", host_type::opaque},
    {"", true, "", host_type::empty},
    {"example^example", true, nullptr, host_type::none},
    // Domains: lower-cased, percent-decoded, IDNA-mapped.
    {"EXAMPLE.COM", false, "example.com", host_type::domain},
    {"example%2Ecom", false, "example.com", host_type::domain},
    {"fa\xC3\x9F.example", false, "xn--fa-hia.example", host_type::domain},
    {"%30", false, "0.0.0.0", host_type::ipv4},
    {"\xEF\xBC\x90\xEF\xBC\xB8\xEF\xBD\x83\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x95\xEF"
     "\xBC\x90"
     "\xEF\xBC\x8E\xEF\xBC\x90\xEF\xBC\x91",
     false, "192.168.0.1", host_type::ipv4},  // full-width "0Xc0．0250．01" maps to ASCII first
};

INSTANTIATE_TEST_SUITE_P(table, host_parser, testing::ValuesIn(k_hosts),
                         [](const testing::TestParamInfo<host_row>& row_info) {
                           return "row" + std::to_string(row_info.index);
                         });

// Strict mode adds the STD3 rules, the hyphen checks and the DNS length check; lenient mode has none of them.
struct idna_row {
  const char* domain;
  const char* lenient;  // nullptr: failure
  const char* strict;
};

TEST(domain_to_ascii, strict_mode_adds_std3_hyphen_and_length_checks) {
  const std::string long_label(64, 'a');
  const idna_row rows[] = {
      {"Example.COM", "example.com", "example.com"},
      {"b\xC3\xBC"
       "cher.de",
       "xn--bcher-kva.de", "xn--bcher-kva.de"},
      {"a_b.com", "a_b.com", nullptr},            // "_" is not an STD3 code point
      {"-leading.com", "-leading.com", nullptr},  // hyphen checks
      {"ab--cd.com", "ab--cd.com", nullptr},
      {"x..y", "x..y", nullptr},  // an empty label breaks the DNS length rule
      {long_label.c_str(), long_label.c_str(), nullptr},
      {"a\xE2\x80\x8C"
       "b",
       nullptr, nullptr},                    // CheckJoiners
      {"xn--a.\xC3\x9F", nullptr, nullptr},  // invalid Punycode is an error in both modes
  };
  for (const auto& row : rows) {
    const auto lenient = url::domain_to_ascii(row.domain, false);
    const auto strict = url::domain_to_ascii(row.domain, true);
    if (row.lenient == nullptr) {
      EXPECT_FALSE(lenient.has_value()) << row.domain;
    } else {
      EXPECT_EQ(lenient.value_or("<failure>"), row.lenient) << row.domain;
    }
    if (row.strict == nullptr) {
      EXPECT_FALSE(strict.has_value()) << row.domain << " -> " << strict.value_or("");
    } else {
      EXPECT_EQ(strict.value_or("<failure>"), row.strict) << row.domain;
    }
  }
}

// The public host parser answers with the serialized host.
TEST(parse_host, public_entry_point_serializes) {
  EXPECT_EQ(url::parse_host("[0::1]").value_or(""), "[::1]");
  EXPECT_EQ(url::parse_host("Caf\xC3\xA9.example").value_or(""), "xn--caf-dma.example");
  EXPECT_EQ(url::parse_host("Caf\xC3\xA9", true).value_or(""), "Caf%C3%A9");
  EXPECT_EQ(url::parse_host("").error(), url::parse_error::empty_host);
  EXPECT_EQ(url::parse_host("a b").error(), url::parse_error::invalid_domain_character);
}

}  // namespace
