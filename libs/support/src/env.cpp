// Environment access as raw bytes, and variables of the process's own.
#include "support/env.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

extern char** environ;

namespace support {
namespace {

// What set_for_this_process() changed: the name and the value before. Written only before the
// threads that read it start (creating a thread orders the two).
std::vector<std::pair<std::string, std::optional<std::string>>>& changed() {
  static std::vector<std::pair<std::string, std::optional<std::string>>> list;
  return list;
}

}  // namespace

std::optional<std::string> env_bytes(const char* name) {
  // getenv is safe here: the program writes to its own environment only before any thread that
  // reads it starts (set_for_this_process).
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_for_this_process(const char* name, const char* value) {
  auto before = env_bytes(name);
  if (::setenv(name, value, 1) == 0) changed().emplace_back(name, std::move(before));
}

bool environment_changed_for_this_process() {
  return !changed().empty();
}

std::vector<std::string> environment_for_children() {
  const auto& list = changed();
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    const bool own = std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.first == name; });
    if (!own) out.emplace_back(entry);
  }
  for (const auto& [name, before] : list) {
    if (before) out.push_back(name + "=" + *before);
  }
  return out;
}

}  // namespace support
