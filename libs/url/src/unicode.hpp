// UTF-8 checks: the parser reads scalar values, so invalid UTF-8 is replaced before parsing.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// True when `input` is well-formed UTF-8 (no overlongs, surrogates or code points above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view input) noexcept;

// `input` with every maximal ill-formed subsequence replaced by U+FFFD, as the Encoding Standard's UTF-8
// decoder (and so a browser) does.
[[nodiscard]] std::string replace_invalid_utf8(std::string_view input);

[[nodiscard]] constexpr bool is_ascii(std::string_view input) noexcept {
  for (const char c : input) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace url::detail
