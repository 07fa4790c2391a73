// The host parser and the IPv4/IPv6 parsers and serializers behind it (internal).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "url/url.hpp"

namespace url::detail {

// A parsed host, kept serialized (the record only ever needs the serialization) with its kind.
struct parsed_host {
  std::string serialized;
  host_type type = host_type::none;
};

// The host parser over valid UTF-8 `input`.
[[nodiscard]] tl::expected<parsed_host, parse_error> parse_host(std::string_view input, bool is_opaque);

// The IPv4 number parser: the value (saturated above 2^32, which no valid address part reaches) and whether
// the part was written in a non-decimal form; nullopt on failure.
struct ipv4_number {
  std::uint64_t value = 0;
  bool non_decimal = false;
};
[[nodiscard]] std::optional<ipv4_number> parse_ipv4_number(std::string_view input) noexcept;

[[nodiscard]] bool ends_in_a_number(std::string_view input) noexcept;
[[nodiscard]] std::optional<std::uint32_t> parse_ipv4(std::string_view input) noexcept;
[[nodiscard]] std::string serialize_ipv4(std::uint32_t address);

using ipv6_address = std::array<std::uint16_t, 8>;
[[nodiscard]] std::optional<ipv6_address> parse_ipv6(std::string_view input) noexcept;
[[nodiscard]] std::string serialize_ipv6(const ipv6_address& address);  // without the brackets

// UTS #46 ToASCII through ICU with the URL Standard's flags; `be_strict` adds STD3 rules, hyphen checks and
// the DNS length check. nullopt when processing records an error the flags do not excuse.
[[nodiscard]] std::optional<std::string> idna_to_ascii(std::string_view domain, bool be_strict);

}  // namespace url::detail
