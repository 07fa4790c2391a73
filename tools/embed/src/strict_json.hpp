// Strict reading of the JSON source files of the build step: a repeated key, an unknown key or a value
// of the wrong type is an error whose message names the file and the key, so a typo fails the build.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace kova_embed {

using support::result;

// Parses `text` as JSON; a syntax error or a key repeated within one object fails. `file` names the
// source in the message.
[[nodiscard]] result<nlohmann::json> parse_json_text(std::string_view text, const std::string& file);

// Reads and parses the file at `path` (see parse_json_text).
[[nodiscard]] result<nlohmann::json> read_json_file(const std::filesystem::path& path);

// One JSON object being read key by key. Every accessor remembers the key it was asked for, and
// finish() fails on any key that no accessor asked for. Messages read "{file}: {key path}: {fault}".
class object_reader {
 public:
  // Fails unless `value` is an object. `path` is the key path of `value` in its file ("" = the root).
  [[nodiscard]] static result<object_reader> open(const nlohmann::json& value, std::string file,
                                                  std::string path);

  [[nodiscard]] result<std::string> required_string(std::string_view key);
  // Nothing when the key is absent or null.
  [[nodiscard]] result<std::optional<std::string>> optional_string(std::string_view key);
  [[nodiscard]] result<bool> boolean(std::string_view key, bool fallback);
  // An array of strings; an absent key yields `fallback` when one is given and fails otherwise.
  [[nodiscard]] result<std::vector<std::string>> string_list(
      std::string_view key, std::optional<std::vector<std::string>> fallback = std::nullopt);
  // The key may be absent or hold exactly `accepted`; any other value fails with "must be {accepted}:
  // {why}". For keys that name a behaviour the program does not offer.
  [[nodiscard]] result<void> only(std::string_view key, const nlohmann::json& accepted, std::string_view why);
  // Nothing when the key is absent (null is a type error here: the value must be a list).
  [[nodiscard]] result<std::optional<std::vector<std::string>>> optional_string_list(std::string_view key);
  [[nodiscard]] result<object_reader> object(std::string_view key);
  [[nodiscard]] result<std::optional<object_reader>> optional_object(std::string_view key);
  // An array of objects; an absent key yields an empty list.
  [[nodiscard]] result<std::vector<object_reader>> object_list(std::string_view key);

  // Fails on the first key (in key order) that no accessor asked for.
  [[nodiscard]] result<void> finish() const;

  // "{file}: {path}.{key}: {what}" and "{file}: {path}: {what}" (the path part left out at the root).
  [[nodiscard]] support::error fault(std::string_view key, std::string_view what) const;
  [[nodiscard]] support::error fault(std::string_view what) const;
  [[nodiscard]] const std::string& file() const noexcept { return m_file; }

 private:
  object_reader(const nlohmann::json& value, std::string file, std::string path)
      : m_value(&value), m_file(std::move(file)), m_path(std::move(path)) {}
  [[nodiscard]] std::string key_path(std::string_view key) const;
  // The value under `key`, or null when absent; records `key` as read.
  const nlohmann::json* take(std::string_view key);
  [[nodiscard]] support::error wrong_type(std::string_view key, std::string_view expected,
                                          const nlohmann::json& found) const;

  const nlohmann::json* m_value;
  std::string m_file;
  std::string m_path;
  std::set<std::string, std::less<>> m_read;
};

// A JSON string literal of `text`, for quoting values in messages.
[[nodiscard]] std::string quoted_text(std::string_view text);

}  // namespace kova_embed
