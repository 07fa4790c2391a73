// The frontend directory as asset-table entries: every regular file below it, keyed "/path/below",
// Brotli-compressed, with its media type, plus the seeded perfect hash over the keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace kova_embed {

struct frontend_file {
  std::string key;  // "/" + path below the directory, "/" as separator
  std::string media_type;
  std::uint64_t size = 0;  // uncompressed
  std::vector<std::uint8_t> brotli;
};

// Reads every regular file below `dir`, sorted by key (byte order). Symbolic links are followed only
// when they resolve inside `dir`; one that leads outside, a link loop, or a file that is neither a
// regular file nor a directory fails.
[[nodiscard]] support::result<std::vector<frontend_file>> load_frontend(const std::filesystem::path& dir);

struct perfect_hash {
  std::uint32_t seed = 0;
  std::vector<std::int32_t> slots;  // a power of two in size; entry index or -1
};

// Finds a seed under which webshell::generated::asset_slot() gives every key its own slot in a table
// of at least twice as many slots as keys (growing the table if no seed is found). Keys are distinct.
[[nodiscard]] support::result<perfect_hash> build_perfect_hash(std::span<const std::string> keys);

}  // namespace kova_embed
