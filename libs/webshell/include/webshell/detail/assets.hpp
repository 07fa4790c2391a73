// The compiled-in frontend: lookup of an asset by key through the generated perfect hash, with a
// fresh Brotli decompression on every get.
// Internal to the window shell; the build tool and tests of the application's data use it too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "webshell/detail/generated.hpp"

namespace webshell {

// A read-only view of a generated asset table. Copying it is cheap; it shares the table, which lives
// in static storage. Every operation may be called from any thread: nothing is cached or locked.
class asset_table {
 public:
  explicit asset_table(const generated::asset_table& table) noexcept : m_table(&table) {}

  // The decompressed bytes of the asset `key`, in a fresh string owned by the caller. The key may be
  // given with or without its leading "/" ("index.html" and "/index.html" name the same entry); it is
  // otherwise compared exactly, byte for byte. Nothing when no entry has that key or its stored bytes
  // are not one complete Brotli stream.
  [[nodiscard]] std::optional<std::string> get(std::string_view key) const;

  // The media type stored for `key` (same key rules as get()), or nothing when there is no such entry.
  [[nodiscard]] std::optional<std::string_view> media_type(std::string_view key) const;

 private:
  // The entry for `key` via the perfect hash, or null.
  [[nodiscard]] const generated::asset* find(std::string_view key) const;

  const generated::asset_table* m_table;
};

// The media type of a file by the extension of its last path segment, compared in any case
// ("INDEX.HTML" is "text/html"); "application/octet-stream" when the extension is unknown or absent.
// The build step stores this with each asset, so the server never guesses at run time.
[[nodiscard]] constexpr std::string_view media_type_for_path(std::string_view path) noexcept {
  struct mapping {
    std::string_view extension;
    std::string_view type;
  };
  constexpr mapping k_types[] = {
      {"html", "text/html"},       {"htm", "text/html"},
      {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"css", "text/css"},         {"json", "application/json"},
      {"map", "application/json"}, {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain"},       {"csv", "text/csv"},
      {"md", "text/markdown"},     {"xml", "application/xml"},
      {"svg", "image/svg+xml"},    {"png", "image/png"},
      {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},
      {"avif", "image/avif"},      {"ico", "image/vnd.microsoft.icon"},
      {"bmp", "image/bmp"},        {"woff", "font/woff"},
      {"woff2", "font/woff2"},     {"ttf", "font/ttf"},
      {"otf", "font/otf"},         {"wasm", "application/wasm"},
      {"pdf", "application/pdf"},  {"mp4", "video/mp4"},
      {"webm", "video/webm"},      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},        {"wav", "audio/wav"},
  };
  constexpr std::string_view k_default = "application/octet-stream";

  // Only the last segment counts: a "." in a directory name is no extension. A leading "." marks a
  // hidden file (".env"), not an extension.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return k_default;
  const std::string_view extension = name.substr(dot + 1);
  for (const mapping& m : k_types) {
    if (m.extension.size() != extension.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < extension.size() && same; ++i) {
      char c = extension[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == m.extension[i];
    }
    if (same) return m.type;
  }
  return k_default;
}

}  // namespace webshell
