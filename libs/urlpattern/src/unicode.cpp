// The two Unicode properties the pattern syntax needs, and simple case folding (through ICU).
#include "unicode.hpp"

#include <unicode/uchar.h>

namespace urlpattern::detail {

bool is_identifier_start(char32_t c) noexcept {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'$' || c == U'_';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START) != 0;
}

bool is_identifier_part(char32_t c) noexcept {
  if (c < 0x80) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || is_ascii_digit(c) || c == U'$' ||
           c == U'_';
  }
  // ZWNJ and ZWJ are allowed inside names although they are not ID_Continue.
  if (c == 0x200C || c == 0x200D) return true;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE) != 0;
}

char32_t simple_fold(char32_t c) noexcept {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

}  // namespace urlpattern::detail
