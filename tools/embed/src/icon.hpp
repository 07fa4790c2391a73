// The icon files of the manifest's bundle list: checked to exist and to be what their names say, and
// the first PNG decoded into the default window icon's raw pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/result.hpp"

namespace kova_embed {

struct decoded_icon {
  std::vector<std::uint8_t> rgba;  // 8 bits per channel, straight alpha, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The largest default window icon accepted, per side: larger ones only bloat the program.
inline constexpr std::uint32_t k_max_icon_side = 1024;

// Decodes the PNG at `file` to RGBA (any PNG colour type and depth is converted).
[[nodiscard]] support::result<decoded_icon> decode_png_rgba(const std::filesystem::path& file);

// Checks an icon file by its extension: ".png" must have a readable PNG header, ".icns" must be a well-formed
// ICNS container; any other file must exist and be a regular file. The error names no file; callers do.
[[nodiscard]] support::result<void> check_icon_file(const std::filesystem::path& file);

}  // namespace kova_embed
