// Code point classes, special schemes and path-segment predicates shared by the parser, host parser and
// record.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "url/url.hpp"

namespace url::detail {

// The parser works on UTF-8 bytes. Every class below is ASCII, and a byte >= 0x80 is never in one, which is
// exactly how the code points those bytes encode behave in the standard's code-point algorithms.
constexpr bool is_ascii_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alpha(char c) noexcept {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_alphanumeric(char c) noexcept {
  return is_ascii_digit(c) || is_ascii_alpha(c);
}
constexpr bool is_ascii_hex_digit(char c) noexcept {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}
constexpr bool is_ascii_upper(char c) noexcept {
  return c >= 'A' && c <= 'Z';
}
constexpr bool is_c0_control_or_space(char c) noexcept {
  return static_cast<unsigned char>(c) <= 0x20;
}
constexpr bool is_ascii_tab_or_newline(char c) noexcept {
  return c == '\t' || c == '\n' || c == '\r';
}

// The value of an ASCII hex digit (the caller has checked it is one).
constexpr unsigned hex_value(char c) noexcept {
  return is_ascii_digit(c) ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

constexpr bool is_forbidden_host_code_point(char c) noexcept {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// A forbidden host code point, a C0 control, U+0025 (%) or U+007F DELETE.
constexpr bool is_forbidden_domain_code_point(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

// Special schemes and their default ports ("file" has none).
constexpr special_scheme classify_scheme(std::string_view scheme) noexcept {
  if (scheme == "http") return special_scheme::http;
  if (scheme == "https") return special_scheme::https;
  if (scheme == "ws") return special_scheme::ws;
  if (scheme == "wss") return special_scheme::wss;
  if (scheme == "ftp") return special_scheme::ftp;
  if (scheme == "file") return special_scheme::file;
  return special_scheme::none;
}

constexpr std::optional<std::uint16_t> default_port(special_scheme scheme) noexcept {
  switch (scheme) {
    case special_scheme::http:
    case special_scheme::ws:
      return 80;
    case special_scheme::https:
    case special_scheme::wss:
      return 443;
    case special_scheme::ftp:
      return 21;
    case special_scheme::file:
    case special_scheme::none:
      return std::nullopt;
  }
  return std::nullopt;
}

// Two code points: an ASCII alpha, then ":" or "|".
constexpr bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

constexpr bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// A drive letter that is the whole string or is followed by "/", "\", "?" or "#".
constexpr bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  return s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// "." or "%2e" in any case.
constexpr bool is_single_dot_segment(std::string_view s) noexcept {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

// "..", ".%2e", "%2e." or "%2e%2e" in any case.
constexpr bool is_double_dot_segment(std::string_view s) noexcept {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

}  // namespace url::detail
