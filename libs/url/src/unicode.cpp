// UTF-8 validation and U+FFFD replacement following the Encoding Standard's UTF-8 decoder.
#include "unicode.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace url::detail {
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

std::size_t ascii_prefix_length(std::string_view input) noexcept {
  const char* data = input.data();
  const std::size_t size = input.size();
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

bool is_valid_utf8(std::string_view input) noexcept {
  const std::size_t size = input.size();
  std::size_t i = 0;
  while (i < size) {
    // ASCII is the common case and needs no sequence check: skip runs of it quickly.
    i += ascii_prefix_length(input.substr(i));
    if (i >= size) break;
    std::size_t bad = 0;
    const std::size_t length = sequence_length(input, i, bad);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view input) {
  std::string output;
  output.reserve(input.size() + 8);
  std::size_t i = 0;
  while (i < input.size()) {
    std::size_t bad = 0;
    const std::size_t length = sequence_length(input, i, bad);
    if (length == 0) {
      output += k_replacement;
      i += bad;
    } else {
      output.append(input.substr(i, length));
      i += length;
    }
  }
  return output;
}

}  // namespace url::detail
