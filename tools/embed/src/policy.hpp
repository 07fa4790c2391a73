// The access-policy sources (the built-in modules' permissions, the application's permission files and
// its capability files, i.e. grants) and their resolution into the command -> allow-entries map that
// the window shell checks on every call.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "origin.hpp"
#include "support/result.hpp"

namespace kova_embed {

// One permission: the commands it allows.
struct permission {
  std::string identifier;
  std::vector<std::string> allow;
};

// The permissions of one built-in module ("app") with its default set, which a grant names as
// "app:default"; or the permissions of one application permission file (no module, no default set).
struct permission_manifest {
  std::string module;
  std::string file;
  std::vector<permission> permissions;
  std::vector<std::string> default_set;  // identifiers of `permissions`
};

// One grant: which windows and web views, from which pages (local and/or remote URL patterns), may
// use which permissions.
struct capability {
  std::string file;
  std::string identifier;
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over web-view labels
  bool local = false;
  std::vector<std::string> remote_urls;  // as written, with placeholders
  std::vector<std::string> permissions;  // "module:identifier", "module:default" or an application permission
};

struct allow_entry {
  bool local = false;
  std::string url_pattern;  // remote entries only
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  friend bool operator==(const allow_entry&, const allow_entry&) = default;
};

// Command name -> its allow entries, sorted by command name.
using resolved_policy = std::map<std::string, std::vector<allow_entry>>;

struct policy_sources {
  std::vector<permission_manifest> builtin;      // one per built-in module
  std::vector<permission_manifest> application;  // one per file of permissions/
  std::vector<capability> capabilities;          // one per file of capabilities/, by file name
};

// Compiles a URL pattern (constructor string syntax) and says why it does not compile.
using pattern_check = std::function<support::result<void>(std::string_view pattern)>;

// {"module": {"default": {"permissions": [...]}, "permissions": [...]}, ...}: the built-in modules.
[[nodiscard]] support::result<std::vector<permission_manifest>> parse_builtin_permissions(
    const nlohmann::json& value, const std::string& file);
// One application permission file: {"permissions": [...]}.
[[nodiscard]] support::result<permission_manifest> parse_permission_file(const nlohmann::json& value,
                                                                         const std::string& file);
[[nodiscard]] support::result<capability> parse_capability(const nlohmann::json& value,
                                                           const std::string& file);

// Reads `builtin_file`, then every "*.json" of `manifest_dir`/permissions and `manifest_dir`/capabilities
// (either directory may be absent), in file name order.
[[nodiscard]] support::result<policy_sources> read_policy_sources(const std::filesystem::path& builtin_file,
                                                                  const std::filesystem::path& manifest_dir);

struct resolve_options {
  // The manifest's app.security.capabilities: the grants to compile in; nothing: all of them.
  std::optional<std::vector<std::string>> enabled;
  std::string manifest_file;  // for messages about the list above
  production_origin origin;
  pattern_check check_pattern;
};

// Resolves the grants: for each command that a granted permission allows, one entry per execution
// context of the grant (local first, then each remote pattern in order, placeholders substituted),
// each with the grant's window and web-view patterns. Identical entries collapse. A reference to an
// unknown permission, a pattern that does not compile, a capability that is enabled but missing (or
// present but not enabled) fails, naming the file and the key.
[[nodiscard]] support::result<resolved_policy> resolve_policy(const policy_sources& sources,
                                                              const resolve_options& options);

}  // namespace kova_embed
