// The URL Standard's percent-encode sets, percent-encoding of UTF-8 text and percent-decoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace url {

// Each set contains the one before it in the standard's chain (c0 control < fragment; c0 control < query <
// special-query; query < path < userinfo < component < application/x-www-form-urlencoded). Every set holds
// all bytes above 0x7E, so every non-ASCII code point is always encoded.
enum class encode_set : std::uint8_t {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

// True when the byte `c` is in `set`.
[[nodiscard]] bool in_encode_set(unsigned char c, encode_set set) noexcept;

// UTF-8 percent-encodes `input` (UTF-8 text) with `set`: every byte in the set becomes "%XX" (upper-case
// hex).
[[nodiscard]] std::string percent_encode(std::string_view input, encode_set set);

// Appends the percent-encoding of `input` to `out`. Returns true when anything was encoded.
bool percent_encode_append(std::string& out, std::string_view input, encode_set set);

// Percent-decodes bytes: "%XX" with two hex digits becomes that byte, anything else is kept as is.
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace url
