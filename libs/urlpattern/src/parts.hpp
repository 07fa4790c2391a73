// The part list a pattern string parses into, the per-component parsing options, and the two conversions
// back out of a part list (the canonical pattern string and, for diagnostics, the regular expression text).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <support/result.hpp>

namespace urlpattern::detail {

enum class part_type : std::uint8_t {
  fixed_text,        // literal text
  regexp,            // a group with a custom regular expression
  segment_wildcard,  // ":name" or "([^<delimiter>]+?)": the shortest non-empty run without the delimiter
  full_wildcard,     // "*" or "(.*)": the longest run (of anything but line terminators)
};

enum class part_modifier : std::uint8_t { none, optional, zero_or_more, one_or_more };

struct part {
  part_type type = part_type::fixed_text;
  std::string value;  // fixed text (encoded), or the custom regexp
  part_modifier modifier = part_modifier::none;
  std::string name;    // group name; numbered groups are "0", "1", ...
  std::string prefix;  // encoded fixed text inside the group, before it
  std::string suffix;  // encoded fixed text inside the group, after it

  friend bool operator==(const part&, const part&) = default;
};

using part_list = std::vector<part>;

// How one component's pattern is read. The delimiter bounds a segment wildcard ("/" for paths, "." for
// hosts); the prefix code point is the character that an optional or repeated group pulls in before it.
struct pattern_options {
  std::string_view delimiter;
  std::string_view prefix;
  bool ignore_case = false;
};

inline constexpr pattern_options k_default_options{"", "", false};
inline constexpr pattern_options k_hostname_options{".", "", false};
inline constexpr pattern_options k_pathname_options{"/", "/", false};

// Validates and canonicalizes one run of fixed text from a pattern (a component canonicalizer).
using encoding_callback = std::function<support::result<std::string>(std::string_view)>;

// Parses a pattern string into parts; fixed text goes through `encode`. Fails on malformed syntax, on a
// duplicate group name and on text the encoder rejects.
[[nodiscard]] support::result<part_list> parse_pattern_string(std::string_view input,
                                                              const pattern_options& options,
                                                              const encoding_callback& encode);

// The canonical pattern string of a part list (what the component getters return).
[[nodiscard]] std::string generate_pattern_string(const part_list& parts, const pattern_options& options);

// The regular expression text the standard defines for a part list and the parallel list of group names.
// The matcher does not run it; it is kept for diagnostics and for tests that compare against it.
[[nodiscard]] std::pair<std::string, std::vector<std::string>> generate_regular_expression(
    const part_list& parts, const pattern_options& options);

// "[^<delimiter>]+?", the regexp that a plain ":name" group stands for.
[[nodiscard]] std::string segment_wildcard_regexp(const pattern_options& options);

inline constexpr std::string_view k_full_wildcard_regexp = ".*";

// Backslash-escapes the characters that are syntax in a pattern string, so `input` matches only itself.
[[nodiscard]] std::string escape_pattern_string(std::string_view input);

}  // namespace urlpattern::detail
