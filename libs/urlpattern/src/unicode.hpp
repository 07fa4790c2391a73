// Code point helpers for the pattern code: UTF-8 stepping, scalar-value cleanup, identifier classes and
// the simple case folding that case-insensitive matching compares under.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace urlpattern::detail {

// One decoded code point and the number of bytes it took.
struct decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes the code point at byte offset `pos` of `text`, which must be well-formed UTF-8 (every string inside
// the library is: the public entry points pass their input through to_scalar_values first).
[[nodiscard]] decoded decode_at(std::string_view text, std::size_t pos) noexcept;

// Decodes the last code point of non-empty well-formed `text`.
[[nodiscard]] char32_t last_code_point(std::string_view text) noexcept;

// `input` with every ill-formed UTF-8 subsequence replaced by U+FFFD, the way a browser turns a string into
// the scalar values the standards operate on (a lone surrogate, encoded or not, becomes U+FFFD).
[[nodiscard]] std::string to_scalar_values(std::string_view input);

void append_utf8(std::string& out, char32_t code_point);

// ECMAScript's IdentifierStart and IdentifierPart sets (ID_Start/ID_Continue plus "$", "_", ZWNJ, ZWJ),
// which decide where a ":name" group's name ends.
[[nodiscard]] bool is_identifier_start(char32_t code_point) noexcept;
[[nodiscard]] bool is_identifier_part(char32_t code_point) noexcept;

// Unicode simple case folding (CaseFolding.txt C+S), the canonicalization an ECMAScript "vi" regular
// expression compares code points under.
[[nodiscard]] char32_t simple_fold(char32_t code_point) noexcept;

[[nodiscard]] constexpr bool is_ascii_digit(char32_t c) noexcept {
  return c >= U'0' && c <= U'9';
}

}  // namespace urlpattern::detail
