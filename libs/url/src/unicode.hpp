// UTF-8 checks: the parser reads scalar values, so invalid UTF-8 is replaced before parsing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace url::detail {

// True when `input` is well-formed UTF-8 (no overlongs, surrogates or code points above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view input) noexcept;

// `input` with every maximal ill-formed subsequence replaced by U+FFFD, as the Encoding Standard's UTF-8
// decoder (and so a browser) does.
[[nodiscard]] std::string replace_invalid_utf8(std::string_view input);

// The index of the first byte >= 0x80, or `input.size()`. Reads eight bytes at a time: inputs can be huge.
[[nodiscard]] std::size_t ascii_prefix_length(std::string_view input) noexcept;

[[nodiscard]] inline bool is_ascii(std::string_view input) noexcept {
  return ascii_prefix_length(input) == input.size();
}

}  // namespace url::detail
