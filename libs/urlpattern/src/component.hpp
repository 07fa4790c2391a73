// One compiled component of a URL pattern: its canonical pattern string, group names and matcher.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <support/result.hpp>

#include "matcher.hpp"
#include "parts.hpp"

namespace urlpattern::detail {

class component {
 public:
  // Parses `input`, canonicalizes its fixed text with `encode` and builds the matcher. A custom regexp
  // group is refused here with an error (see README: there is no ECMAScript engine to run it).
  [[nodiscard]] static support::result<component> compile(std::string_view input,
                                                          const encoding_callback& encode,
                                                          const pattern_options& options);

  [[nodiscard]] const std::string& pattern_string() const noexcept { return m_pattern_string; }
  [[nodiscard]] const std::vector<std::string>& group_names() const noexcept { return m_group_names; }
  [[nodiscard]] const detail::matcher& matcher() const noexcept { return m_matcher; }
  // Custom regexp groups are refused at compile time, so a compiled component never has one; the flag is kept
  // so the public has_regexp_groups() follows the standard's definition.
  [[nodiscard]] bool has_regexp_groups() const noexcept { return m_has_regexp_groups; }

  [[nodiscard]] bool test(std::string_view input) const { return m_matcher.test(input); }
  [[nodiscard]] std::optional<group_values> exec(std::string_view input) const {
    return m_matcher.exec(input);
  }

 private:
  std::string m_pattern_string;
  std::vector<std::string> m_group_names;
  detail::matcher m_matcher;
  bool m_has_regexp_groups = false;
};

// True when the protocol component matches one of the special schemes ("http", "https", ...), which makes a
// pattern's pathname path-like ("/" delimited) rather than opaque.
[[nodiscard]] bool matches_special_scheme(const component& protocol);

}  // namespace urlpattern::detail
