// Application URL resolution.
#include "app_url.hpp"

#include <optional>

#include "support/env.hpp"
#include "support/utf8.hpp"

namespace kova_desktop {
namespace {

// Unicode White_Space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000. Zero-width characters (U+200B, U+FEFF) and U+180E are not in it.
constexpr bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Removes white space from both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view s) noexcept {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const auto [c, length] = support::utf8::decode_at(s, begin);
    if (!is_white_space(c)) break;
    begin += length;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const auto [c, length] = support::utf8::decode_before(s, end);
    if (!is_white_space(c)) break;
    end -= length;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

std::string resolve_app_url_from(const std::string* env_value) {
  // An unset variable and one that is not UTF-8 both count as empty.
  std::string_view text;
  if (env_value != nullptr && support::utf8::is_valid(*env_value)) text = *env_value;

  // White space goes first and only once; the default applies only when nothing is left of it.
  text = trim_white_space(text);
  if (text.empty()) return std::string(k_default_app_url);

  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

std::string resolve_app_url() {
  const std::optional<std::string> value = support::env_bytes("KOVA_DESKTOP_URL");
  return resolve_app_url_from(value ? &*value : nullptr);
}

}  // namespace kova_desktop
