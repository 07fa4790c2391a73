// UTF-8 as the project reads it: the URL and URL Pattern libraries, the application URL from the
// environment and the installer's download path all check, repair or step through UTF-8 text, and all
// of them use these functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support::utf8 {

// The index of the first byte >= 0x80, or `text.size()`. Reads eight bytes at a time: URLs can be huge.
[[nodiscard]] std::size_t ascii_prefix_length(std::string_view text) noexcept;

[[nodiscard]] inline bool is_ascii(std::string_view text) noexcept {
  return ascii_prefix_length(text) == text.size();
}

// True when `text` is well-formed UTF-8: no overlong forms, no UTF-16 surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid(std::string_view text) noexcept;

// `text` with every maximal ill-formed subsequence replaced by one U+FFFD, as the Encoding Standard's UTF-8
// decoder (and so a browser) does; a lone surrogate, encoded or not, becomes U+FFFD.
[[nodiscard]] std::string replace_invalid(std::string_view text);

// One decoded code point and the number of bytes it took.
struct decoded {
  char32_t code_point;
  std::size_t length;
};

// The code point that starts at byte `pos` of well-formed `text` (callers check or repair first).
[[nodiscard]] decoded decode_at(std::string_view text, std::size_t pos) noexcept;

// The code point that starts at byte `pos` of any `text`; for bytes that are not well-formed UTF-8,
// `k_ill_formed` with the length of the maximal ill-formed subpart that the Encoding Standard's
// decoder replaces with one U+FFFD (at least 1).
inline constexpr char32_t k_ill_formed = 0xFFFFFFFF;
[[nodiscard]] decoded decode_checked(std::string_view text, std::size_t pos) noexcept;

// The code point that ends at byte `end` (> 0) of well-formed `text`.
[[nodiscard]] decoded decode_before(std::string_view text, std::size_t end) noexcept;

void append(std::string& out, char32_t code_point);

}  // namespace support::utf8
