// Semantic versions (semver.org 2.0.0): the manifest's version must be one, since the window shell
// parses it into numeric parts at start and a version it cannot parse would only fail there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kova_embed {

struct semantic_version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without the "-"; empty: none
  std::string build;        // without the "+"; empty: none
};

// Parses MAJOR.MINOR.PATCH[-PRE-RELEASE][+BUILD] exactly as the grammar of semver 2.0.0 allows: no
// leading zeros in numbers, no empty identifiers, ASCII letters, digits and "-" only. The error says
// which part is wrong.
[[nodiscard]] support::result<semantic_version> parse_semver(std::string_view text);

}  // namespace kova_embed
