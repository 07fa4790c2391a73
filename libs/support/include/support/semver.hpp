// Semantic versions (semver.org 2.0.0): the build step checks the manifest's version with this, and the
// window shell parses the same text into numeric parts when it builds the application context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace support {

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

}  // namespace support
