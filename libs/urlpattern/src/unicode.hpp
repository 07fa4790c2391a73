// Code point helpers for the pattern code: UTF-8 stepping, scalar-value cleanup, identifier classes and
// the simple case folding that case-insensitive matching compares under.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/utf8.hpp"

namespace urlpattern::detail {

// UTF-8 stepping and repair come from libs/support. Every string inside the library is well-formed:
// the public entry points pass their input through to_scalar_values first.
using support::utf8::decode_at;
using support::utf8::decoded;

// `input` with every ill-formed UTF-8 subsequence replaced by U+FFFD, the way a browser turns a string into
// the scalar values the standards operate on (a lone surrogate, encoded or not, becomes U+FFFD).
[[nodiscard]] inline std::string to_scalar_values(std::string_view input) {
  return support::utf8::replace_invalid(input);
}

// The last code point of non-empty well-formed `text`.
[[nodiscard]] inline char32_t last_code_point(std::string_view text) noexcept {
  return support::utf8::decode_before(text, text.size()).code_point;
}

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
