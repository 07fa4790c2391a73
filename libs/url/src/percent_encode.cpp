// The percent-encode sets as 256-entry tables, UTF-8 percent-encoding and percent-decoding.
#include "url/percent_encode.hpp"

#include <array>
#include <cstddef>

#include "chars.hpp"
#include "support/utf8.hpp"

namespace url {
namespace {

using table = std::array<bool, 256>;

// Each set is built from the one it extends, exactly as the standard defines the chain.
constexpr table with(table base, std::string_view extra) {
  for (const char c : extra) base[static_cast<unsigned char>(c)] = true;
  return base;
}

constexpr table make_c0_control() {
  table t{};
  for (std::size_t i = 0; i < 256; ++i) t[i] = i <= 0x1F || i > 0x7E;
  return t;
}

constexpr table k_c0_control = make_c0_control();
constexpr table k_fragment = with(k_c0_control, " \"<>`");
constexpr table k_query = with(k_c0_control, " \"#<>");
constexpr table k_special_query = with(k_query, "'");
constexpr table k_path = with(k_query, "?^`{}");
constexpr table k_userinfo = with(k_path, "/:;=@[\\]|");
constexpr table k_component = with(k_userinfo, "$%&+,");
constexpr table k_form_urlencoded = with(k_component, "!'()~");

constexpr const table& table_for(encode_set set) noexcept {
  switch (set) {
    case encode_set::c0_control:
      return k_c0_control;
    case encode_set::fragment:
      return k_fragment;
    case encode_set::query:
      return k_query;
    case encode_set::special_query:
      return k_special_query;
    case encode_set::path:
      return k_path;
    case encode_set::userinfo:
      return k_userinfo;
    case encode_set::component:
      return k_component;
    case encode_set::form_urlencoded:
      return k_form_urlencoded;
  }
  return k_c0_control;
}

constexpr char k_upper_hex[] = "0123456789ABCDEF";

}  // namespace

bool in_encode_set(unsigned char c, encode_set set) noexcept {
  return table_for(set)[c];
}

bool percent_encode_append(std::string& out, std::string_view input, encode_set set) {
  // The standard encodes scalar values; ill-formed UTF-8 is read as U+FFFD first, like everywhere else here.
  if (!support::utf8::is_valid(input)) {
    const std::string valid = support::utf8::replace_invalid(input);
    return percent_encode_append(out, valid, set);
  }
  const table& t = table_for(set);
  bool encoded = false;
  for (const char c : input) {
    const auto byte = static_cast<unsigned char>(c);
    if (t[byte]) {
      // Every set holds all non-ASCII code points, so encoding UTF-8 byte by byte is the UTF-8
      // percent-encode.
      out += '%';
      out += k_upper_hex[byte >> 4];
      out += k_upper_hex[byte & 0xF];
      encoded = true;
    } else {
      out += c;
    }
  }
  return encoded;
}

std::string percent_encode(std::string_view input, encode_set set) {
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // "%" followed by two hex digits is a byte; any other "%" stays as it is.
    if (input[i] == '%' && i + 2 < input.size() && detail::is_ascii_hex_digit(input[i + 1]) &&
        detail::is_ascii_hex_digit(input[i + 2])) {
      out += static_cast<char>(detail::hex_value(input[i + 1]) * 16 + detail::hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

}  // namespace url
