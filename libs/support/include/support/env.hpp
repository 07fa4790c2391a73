// Reading the process environment as raw bytes: an unset variable is distinct from an empty one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace support {

// The value of `name` exactly as the environment holds it, or nothing when it is unset.
[[nodiscard]] std::optional<std::string> env_bytes(const char* name);

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace support
