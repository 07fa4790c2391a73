// Reading the process environment as raw bytes: an unset variable is distinct from an empty one.
#pragma once

#include <optional>
#include <string>

namespace support {

// The value of `name` exactly as the environment holds it, or nothing when it is unset.
[[nodiscard]] std::optional<std::string> env_bytes(const char* name);

}  // namespace support
