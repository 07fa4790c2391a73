// The whole build step short of writing files: read and check the manifest, the access-policy files,
// the frontend directory and the icons, and gather what the generated source will hold.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "frontend.hpp"
#include "icon.hpp"
#include "manifest.hpp"
#include "origin.hpp"
#include "policy.hpp"
#include "support/result.hpp"

namespace kova_embed {

struct embed_options {
  std::filesystem::path manifest;
  std::string production_origin;  // "https://" + host
  std::filesystem::path builtin_permissions;
};

struct application_data {
  manifest_source manifest;
  production_origin origin;
  std::vector<frontend_file> assets;
  perfect_hash hash;
  decoded_icon icon;
  resolved_policy policy;
};

// Runs every check and returns the data to generate, or the first fault, naming its file and key.
[[nodiscard]] support::result<application_data> build_application(const embed_options& options,
                                                                  const pattern_check& check_pattern);

}  // namespace kova_embed
