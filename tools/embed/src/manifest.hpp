// The manifest source file (kova.conf.json): identity, build, application, security, bundle and
// package values, read strictly and checked before anything is generated from them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace kova_embed {

struct window_source {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
  bool resizable = true;
};

struct manifest_source {
  std::string file;           // the manifest's path, for messages
  std::filesystem::path dir;  // relative paths below are relative to this directory

  std::string product_name;
  std::string version;
  std::string identifier;

  std::string frontend_dist;  // as written
  std::string dev_url;        // empty: none

  std::vector<window_source> windows;
  bool global_script_interface = false;
  std::optional<std::string> csp;
  bool freeze_prototype = false;
  // The grants (capability identifiers) to compile in; nothing: every capability file.
  std::optional<std::vector<std::string>> capabilities;

  std::vector<std::string> icons;  // as written
  std::string minimum_system_version;

  std::string authors;
  std::string description;  // may hold {production_host} / {production_domain}
  std::string package_name;
};

// Reads the manifest `value` that was parsed from `file`. Checks every value's type and form (the
// version is a semantic version, the identifier a reverse domain name, ...) but touches no other
// file: paths are checked where they are used.
[[nodiscard]] support::result<manifest_source> parse_manifest(const nlohmann::json& value,
                                                              const std::filesystem::path& file);

}  // namespace kova_embed
