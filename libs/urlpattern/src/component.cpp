// Compiling one component: parse the pattern string, refuse custom regexp groups, derive the canonical
// pattern string and the matcher.
#include "component.hpp"

#include <array>

namespace urlpattern::detail {

support::result<component> component::compile(std::string_view input, const encoding_callback& encode,
                                              const pattern_options& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return tl::unexpected(std::move(parts.error()));
  component result;
  for (const part& p : *parts) {
    if (p.type == part_type::regexp) {
      // The standard hands these to the ECMAScript regular expression engine ("v" flag). Without one, any
      // answer would be a guess, so the pattern is rejected instead (see README).
      return support::fail("regexp groups are not supported: '(" + p.value + ")' in pattern '" +
                           std::string(input) + "'");
    }
    if (p.type != part_type::fixed_text) result.m_group_names.push_back(p.name);
  }
  result.m_pattern_string = generate_pattern_string(*parts, options);
  result.m_matcher = matcher::compile(*parts, options);
  return result;
}

bool matches_special_scheme(const component& protocol) {
  static constexpr std::array<std::string_view, 6> k_schemes{"ftp", "file", "http", "https", "ws", "wss"};
  for (const std::string_view scheme : k_schemes) {
    if (protocol.test(scheme)) return true;
  }
  return false;
}

}  // namespace urlpattern::detail
