// The manifest source file (kova.conf.json), read strictly and checked before anything is generated
// from it. Packaging reads the same file for the bundle's name, version, identifier, icons, minimum
// macOS version and package fields, so those are checked here too even where nothing is generated.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace kova_embed {

struct manifest_source {
  std::string file;           // the manifest's path, for messages
  std::filesystem::path dir;  // relative paths below are relative to this directory

  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dist;  // as written
  bool global_script_interface = false;
  // The grants (capability identifiers) to compile in; nothing: every capability file.
  std::optional<std::vector<std::string>> capabilities;
  std::vector<std::string> icons;  // as written
  std::string description;         // package.description; may hold {production_host}
};

// Reads the manifest `value` that was parsed from `file`. Checks every value's type and form (the
// version is a semantic version, the identifier a reverse domain name, ...) but touches no other
// file: paths are checked where they are used.
[[nodiscard]] support::result<manifest_source> parse_manifest(const nlohmann::json& value,
                                                              const std::filesystem::path& file);

}  // namespace kova_embed
