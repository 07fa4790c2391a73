// The host parser: IPv6 in brackets, opaque hosts, domains through IDNA, and domains that are IPv4 addresses.
#include "host.hpp"

#include <cstddef>
#include <limits>
#include <vector>

#include "chars.hpp"
#include "support/utf8.hpp"
#include "url/percent_encode.hpp"

namespace url::detail {
namespace {

// Splits on "." keeping empty parts ("strictly split"), as views into `input`.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// Anything above 2^32 fails every range check alike, so values saturate there and never overflow.
constexpr std::uint64_t k_saturated = std::uint64_t{1} << 33;

tl::expected<parsed_host, parse_error> parse_opaque_host(std::string_view input) {
  // 1. A forbidden host code point is a failure.
  for (const char c : input) {
    if (is_forbidden_host_code_point(c)) return tl::unexpected(parse_error::invalid_domain_character);
  }
  // 2-3. Other invalid units are validation errors only. 4. UTF-8 percent-encode with the C0 control set.
  parsed_host host;
  host.serialized = percent_encode(input, encode_set::c0_control);
  host.type = host.serialized.empty() ? host_type::empty : host_type::opaque;
  return host;
}

}  // namespace

std::optional<ipv4_number> parse_ipv4_number(std::string_view input) noexcept {
  // 1. The empty string is not a number.
  if (input.empty()) return std::nullopt;
  ipv4_number result;
  unsigned radix = 10;
  // 4. "0x" or "0X" makes it hexadecimal; 5. otherwise a leading "0" (with more after it) makes it octal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    result.non_decimal = true;
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    result.non_decimal = true;
    input.remove_prefix(1);
    radix = 8;
  }
  // 6. Nothing left ("0x") is zero.
  if (input.empty()) return result;
  // 7-8. Every code point must be a radix-R digit; the value is the number they write.
  for (const char c : input) {
    unsigned digit = 0;
    if (radix == 16) {
      if (!is_ascii_hex_digit(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (!is_ascii_digit(c)) return std::nullopt;
      digit = static_cast<unsigned>(c - '0');
      if (digit >= radix) return std::nullopt;
    }
    if (result.value < k_saturated) result.value = result.value * radix + digit;
  }
  if (result.value > k_saturated) result.value = k_saturated;
  return result;
}

bool ends_in_a_number(std::string_view input) noexcept {
  // 2-3. Split on "."; a trailing empty part (a final dot) is dropped.
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  const std::size_t dot = input.rfind('.');
  // 4. The last part.
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // 5. Only ASCII digits: a number (even if not a valid one, like "09").
  if (!last.empty()) {
    bool all_digits = true;
    for (const char c : last) all_digits = all_digits && is_ascii_digit(c);
    if (all_digits) return true;
  }
  // 6. Otherwise only a hexadecimal number ("0x" and hex digits) counts.
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) noexcept {
  // 1. Split on ".". 2. A trailing empty part is dropped (when it is not the only one).
  std::vector<std::string_view> parts;
  try {
    parts = split_on_dots(input);
  } catch (...) {
    return std::nullopt;
  }
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // 4. More than four parts fail.
  if (parts.size() > 4) return std::nullopt;
  // 6. Every part must be an IPv4 number.
  std::array<std::uint64_t, 4> numbers{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto number = parse_ipv4_number(parts[i]);
    if (!number) return std::nullopt;
    numbers[i] = number->value;
  }
  // 8. All but the last must fit in a byte; 9. the last fills the bytes the others left.
  const std::size_t count = parts.size();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  // 10-14. The last number, plus each earlier one shifted into its byte.
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
  // Four bytes, most significant first, in decimal, joined by ".".
  std::string output;
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) output += '.';
  }
  return output;
}

std::optional<ipv6_address> parse_ipv6(std::string_view input) noexcept {
  ipv6_address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto c = [&]() -> char { return pointer < input.size() ? input[pointer] : '\0'; };
  const auto at_eof = [&] { return pointer >= input.size(); };

  // 5. A leading ":" must be the start of "::".
  if (c() == ':') {
    if (input.size() < 2 || input[1] != ':') return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6. Read pieces until the end.
  while (!at_eof()) {
    // 6.1. Nine pieces are too many.
    if (piece_index == 8) return std::nullopt;
    // 6.2. "::" marks the compressed run (only once).
    if (c() == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    // 6.3-6.4. Up to four hex digits.
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && !at_eof() && is_ascii_hex_digit(c())) {
      value = value * 0x10 + hex_value(c());
      ++pointer;
      ++length;
    }
    // 6.5. A "." means these digits began an embedded IPv4 address.
    if (!at_eof() && c() == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      // It takes the last two pieces.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!at_eof()) {
        std::optional<std::uint32_t> ipv4_piece;
        // Every number after the first follows a "." (at most four numbers).
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (at_eof() || !is_ascii_digit(c())) return std::nullopt;
        while (!at_eof() && is_ascii_digit(c())) {
          const auto number = static_cast<std::uint32_t>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // No leading zeros.
            return std::nullopt;
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // 6.6. A ":" must be followed by another piece; 6.7. anything else is invalid.
    if (!at_eof() && c() == ':') {
      ++pointer;
      if (at_eof()) return std::nullopt;
    } else if (!at_eof()) {
      return std::nullopt;
    }
    // 6.9-6.10.
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // 7. Move the pieces after the compression to the end; 8. without one, all eight must be there.
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const ipv6_address& address) {
  // The first longest run of two or more zero pieces is compressed to "::".
  std::optional<std::size_t> compress;
  std::size_t longest_size = 1;
  std::optional<std::size_t> found_index;
  std::size_t found_size = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    if (address[i] != 0) {
      if (found_size > longest_size) {
        compress = found_index;
        longest_size = found_size;
      }
      found_index.reset();
      found_size = 0;
    } else {
      if (!found_index) found_index = i;
      ++found_size;
    }
  }
  if (found_size > longest_size) compress = found_index;

  std::string output;
  bool ignore0 = false;
  static constexpr char k_hex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      output += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    // The shortest lower-case hex form of the piece.
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (address[i] >> shift) & 0xF;
      if (nibble != 0 || started || shift == 0) {
        output += k_hex[nibble];
        started = true;
      }
    }
    if (i != 7) output += ':';
  }
  return output;
}

tl::expected<parsed_host, parse_error> parse_host(std::string_view input, bool is_opaque) {
  // 1. "[...]" is an IPv6 address.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return tl::unexpected(parse_error::invalid_ipv6);
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return tl::unexpected(parse_error::invalid_ipv6);
    return parsed_host{"[" + serialize_ipv6(*address) + "]", host_type::ipv6};
  }
  // 2. Non-special URLs have opaque hosts.
  if (is_opaque) return parse_opaque_host(input);
  // 4-5. Percent-decode, then read the bytes as UTF-8. The domain parser fails on U+FFFD, so bytes that are
  // not UTF-8 fail here already.
  const std::string domain = percent_decode(input);
  if (!support::utf8::is_valid(domain)) return tl::unexpected(parse_error::invalid_idn);
  // 6-7. The domain parser (IDNA).
  auto ascii_domain = ::url::domain_to_ascii(domain, false);
  if (!ascii_domain) return tl::unexpected(ascii_domain.error());
  // 8. A domain ending in a number must be an IPv4 address.
  if (ends_in_a_number(*ascii_domain)) {
    const auto ipv4 = parse_ipv4(*ascii_domain);
    if (!ipv4) return tl::unexpected(parse_error::invalid_ipv4);
    return parsed_host{serialize_ipv4(*ipv4), host_type::ipv4};
  }
  // 9.
  return parsed_host{std::move(*ascii_domain), host_type::domain};
}

}  // namespace url::detail

namespace url {

tl::expected<std::string, parse_error> domain_to_ascii(std::string_view domain, bool be_strict) {
  // The standard takes scalar values: ill-formed UTF-8 becomes U+FFFD, which IDNA rejects.
  if (!support::utf8::is_valid(domain)) return tl::unexpected(parse_error::invalid_idn);
  // 3. Strict: ToASCII with every check on decides alone.
  if (be_strict) {
    auto strict = detail::idna_to_ascii(domain, true);
    if (!strict) return tl::unexpected(parse_error::invalid_idn);
    return std::move(*strict);
  }
  std::string result;
  if (support::utf8::is_ascii(domain)) {
    // 5. ASCII input is lower-cased whatever ToASCII would say (web compatibility), so it skips ICU entirely.
    result.reserve(domain.size());
    for (const char c : domain) result += detail::ascii_lower(c);
  } else {
    // 6. Otherwise ToASCII decides.
    auto converted = detail::idna_to_ascii(domain, false);
    if (!converted) return tl::unexpected(parse_error::invalid_idn);
    result = std::move(*converted);
  }
  // 7. Nothing left (e.g. only ignored code points) is a failure.
  if (result.empty()) return tl::unexpected(parse_error::invalid_idn);
  // 8. Mapping can produce forbidden code points (U+FF05 FULLWIDTH PERCENT SIGN becomes "%").
  for (const char c : result) {
    if (detail::is_forbidden_domain_code_point(c))
      return tl::unexpected(parse_error::invalid_domain_character);
  }
  return result;
}

tl::expected<std::string, parse_error> parse_host(std::string_view input, bool is_opaque) {
  const std::string valid =
      support::utf8::is_valid(input) ? std::string(input) : support::utf8::replace_invalid(input);
  // The host parser asserts a non-empty input unless the host is opaque; answer it as the parser would.
  if (valid.empty() && !is_opaque) return tl::unexpected(parse_error::empty_host);
  auto host = detail::parse_host(valid, is_opaque);
  if (!host) return tl::unexpected(host.error());
  return std::move(host->serialized);
}

}  // namespace url
