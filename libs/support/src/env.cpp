// Environment access as raw bytes.
#include "support/env.hpp"

#include <cstdlib>

namespace support {

std::optional<std::string> env_bytes(const char* name) {
  // getenv is safe here: the program never writes to its own environment.
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace support
