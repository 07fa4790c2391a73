// Downloads: the offered file name, and which downloads need the user.
#include "common/downloads.hpp"

#include "common/core.hpp"

#include <cstddef>
#include <cstdint>

namespace webshell::detail {
namespace {

constexpr std::size_t k_max_name_bytes = 255;  // NAME_MAX of common file systems
constexpr std::size_t k_max_kept_extension = 16;

// Length of the UTF-8 sequence at `s[i]`, or 0 when it is not one (overlong, surrogate, beyond
// U+10FFFF, truncated).
std::size_t utf8_length(std::string_view s, std::size_t i, std::uint32_t& code) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  std::uint32_t min = 0;
  if (b0 < 0x80) {
    code = b0;
    return 1;
  }
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, code = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, code = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, code = b0 & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3Fu);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Cuts `name` to at most `limit` bytes without splitting a character.
std::string cut(std::string name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  // White space around the suggestion goes first, so that a trailing line break does not become "_".
  while (!suggested.empty() && is_space(suggested.front())) suggested.remove_prefix(1);
  while (!suggested.empty() && is_space(suggested.back())) suggested.remove_suffix(1);
  std::string name;
  name.reserve(suggested.size());
  for (std::size_t i = 0; i < suggested.size();) {
    std::uint32_t code = 0;
    const std::size_t n = utf8_length(suggested, i, code);
    if (n == 0) {
      name += '_';
      ++i;
      continue;
    }
    const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
    if (control || code == '/' || code == '\\') {
      name += '_';
    } else {
      name.append(suggested.substr(i, n));
    }
    i += n;
  }
  // White space around the name and leading dots go; what is left may start with white space
  // again (". .x"), so both are stripped together.
  std::size_t begin = 0;
  while (begin < name.size() && (is_space(name[begin]) || name[begin] == '.')) ++begin;
  std::size_t end = name.size();
  while (end > begin && is_space(name[end - 1])) --end;
  name = name.substr(begin, end - begin);
  if (name.empty()) return std::string(k_fallback_download_name);

  if (name.size() > k_max_name_bytes) {
    const std::size_t dot = name.rfind('.');
    const std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot;
    if (dot != std::string::npos && dot > 0 && extension <= k_max_kept_extension) {
      name = cut(name.substr(0, dot), k_max_name_bytes - extension) + name.substr(dot);
    } else {
      name = cut(std::move(name), k_max_name_bytes);
    }
  }
  return name;
}

bool download_allowed(const download_start& start, std::string_view page_origin) {
  if (start.main_frame || start.user_gesture) return true;
  const std::string page = document_origin(page_origin);
  if (page == "null") return false;
  bool data_url = start.url.size() >= 5 && start.url[4] == ':';
  for (std::size_t i = 0; data_url && i < 4; ++i) data_url = (start.url[i] | 0x20) == "data"[i];
  const std::string origin = document_origin(data_url ? start.referrer : start.url);
  if (origin != page) return false;
  return start.fetch_site.empty() || start.fetch_site == "same-origin";
}

}  // namespace webshell::detail
