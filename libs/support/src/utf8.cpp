// UTF-8 validation and repair following the Encoding Standard's UTF-8 decoder, and code point stepping.
#include "support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace support::utf8 {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or 0 with `bad` set to how many bytes form the maximal
// ill-formed subpart (at least 1) that the decoder replaces by one U+FFFD.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) noexcept {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return 1;
  std::size_t needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  // The lead byte fixes the length and narrows the first continuation byte: this is what rules out
  // overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    const auto byte = static_cast<unsigned char>(s[i + k]);
    if (byte < lower || byte > upper) {
      // The offending byte is not consumed: it starts the next sequence.
      bad = k;
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

}  // namespace

std::size_t ascii_prefix_length(std::string_view text) noexcept {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  // A word with no high bit in any byte is eight ASCII bytes.
  constexpr std::uint64_t k_high_bits = 0x8080808080808080ULL;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + i, 8);
    if ((word & k_high_bits) != 0) break;
  }
  while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  return i;
}

bool is_valid(std::string_view text) noexcept {
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // ASCII is the common case and needs no sequence check: skip runs of it quickly.
    i += ascii_prefix_length(text.substr(i));
    if (i >= size) break;
    std::size_t bad = 0;
    const std::size_t length = sequence_length(text, i, bad);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string replace_invalid(std::string_view text) {
  std::string output;
  output.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t bad = 0;
    const std::size_t length = sequence_length(text, i, bad);
    if (length == 0) {
      output += k_replacement;
      i += bad;
    } else {
      output.append(text.substr(i, length));
      i += length;
    }
  }
  return output;
}

decoded decode_at(std::string_view text, std::size_t pos) noexcept {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1};
  // Well-formed input is a precondition, so the lead byte alone gives the length.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (pos + length > text.size()) return {U'\uFFFD', text.size() - pos};
  char32_t value = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    value = (value << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  }
  return {value, length};
}

decoded decode_checked(std::string_view text, std::size_t pos) noexcept {
  std::size_t bad = 0;
  if (sequence_length(text, pos, bad) == 0) return {k_ill_formed, bad};
  return decode_at(text, pos);
}

decoded decode_before(std::string_view text, std::size_t end) noexcept {
  std::size_t start = end - 1;
  // Step back over continuation bytes to the lead byte.
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return decode_at(text.substr(0, end), start);
}

void append(std::string& out, char32_t code_point) {
  const auto byte = [&](unsigned value) { out.push_back(static_cast<char>(value)); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | (code_point >> 6));
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | (code_point >> 12));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | (code_point >> 18));
    byte(0x80 | ((code_point >> 12) & 0x3F));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

}  // namespace support::utf8
