// The constant data that the build step (tools/embed) writes for an application: manifest values,
// package information, the asset table, the default window icon and the resolved access policy.
// Everything here is plain aggregates over static storage; nothing is allocated or read at run time.
// webshell::build_context() turns it into the application context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace webshell::generated {

// One compiled-in frontend file: its key ("/index.html"), media type, and Brotli-compressed bytes.
struct asset {
  std::string_view key;
  std::string_view media_type;
  std::span<const std::uint8_t> brotli;
};

// Content-security-policy hashes of one HTML page's inline scripts and styles.
struct page_hashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

// The asset table: entries plus a perfect hash over their keys. A key's slot is
// asset_slot(seed, key) & (slots.size() - 1); the slot holds the entry index or -1.
struct asset_table {
  std::span<const asset> entries;
  std::span<const std::int32_t> slots;  // size is a power of two
  std::uint32_t seed = 0;
  std::span<const std::string_view> global_csp_hashes;
  std::span<const page_hashes> page_csp_hashes;
};

// Seeded FNV-1a; the generator searches for a seed under which every key gets its own slot.
constexpr std::uint32_t asset_slot(std::uint32_t seed, std::string_view key) noexcept {
  std::uint32_t h = 2166136261u ^ seed;
  for (const char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return h ^ (h >> 15);
}

struct icon {
  std::span<const std::uint8_t> rgba;  // straight alpha, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A window that the shell itself creates at start (the manifest's window list).
struct window_config {
  std::string_view label;
  std::string_view url;
  std::string_view title;
  double width = 800;
  double height = 600;
  bool resizable = true;
};

struct manifest {
  std::string_view product_name;
  std::string_view version;  // semantic version text, parsed by build_context()
  std::string_view identifier;
  std::string_view frontend_dist;  // as written in the manifest source
  std::string_view dev_url;        // empty: none
  std::span<const window_config> windows;
  bool global_script_interface = false;
  std::string_view csp;  // empty: none
  bool freeze_prototype = false;
  std::span<const std::string_view> bundle_icons;
  std::string_view minimum_system_version;
};

struct package_info {
  std::string_view name;
  std::string_view version;  // the same text as manifest::version
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// One allow entry of the resolved access policy.
struct allow_entry {
  bool local = false;           // true: pages on the asset origin
  std::string_view url_pattern;  // remote entries: a URL Pattern constructor string
  std::span<const std::string_view> windows;   // glob patterns over window labels
  std::span<const std::string_view> webviews;  // glob patterns over web-view labels
};

struct command_rule {
  std::string_view command;
  std::span<const allow_entry> entries;
};

struct access_policy {
  std::span<const command_rule> allowed;  // sorted by command name
  std::span<const command_rule> denied;   // sorted by command name
};

struct application {
  manifest app;
  package_info package;
  asset_table assets;
  icon default_icon;
  access_policy policy;
};

}  // namespace webshell::generated
