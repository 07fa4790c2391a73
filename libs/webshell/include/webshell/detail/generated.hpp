// The constant data that the build step (tools/embed) writes for an application: the manifest values
// read at run time, the asset table, the default window icon and the resolved access policy.
// Everything here is plain aggregates over static storage; nothing is allocated or read at run time.
// webshell::build_context() turns it into the application context.
// The contract between the build step and the window shell: the generated source includes it; the
// application's code does not.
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

// The asset table: entries plus a perfect hash over their keys. A key's slot is
// asset_slot(seed, key) & (slots.size() - 1); the slot holds the entry index or -1.
struct asset_table {
  std::span<const asset> entries;
  std::span<const std::int32_t> slots;  // size is a power of two
  std::uint32_t seed = 0;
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

// What the shell reads of the manifest at run time. Packaging reads the manifest source itself.
struct manifest {
  std::string_view product_name;
  std::string_view version;  // semantic version text, parsed by build_context()
  std::string_view identifier;
  bool global_script_interface = false;  // add the global script interface to every web view
};

// One allow entry of the resolved access policy.
struct allow_entry {
  bool local = false;                          // true: pages on the asset origin
  std::string_view url_pattern;                // remote entries: a URL Pattern constructor string
  std::span<const std::string_view> windows;   // glob patterns over window labels
  std::span<const std::string_view> webviews;  // glob patterns over web-view labels
};

struct command_rule {
  std::string_view command;
  std::span<const allow_entry> entries;
};

struct access_policy {
  std::span<const command_rule> allowed;  // sorted by command name
};

struct application {
  manifest app;
  asset_table assets;
  icon default_icon;
  access_policy policy;
};

}  // namespace webshell::generated
