// Strict JSON reading for the build step's source files.
#include "strict_json.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "support/process.hpp"

namespace kova_embed {

using support::fail;

// Used for text from source files inside messages. The result is one line with its quotes
// included, and non-ASCII characters stay readable because ASCII-only output is off.
std::string quoted_text(std::string_view text) {
  // nlohmann escapes control characters and quotes; invalid UTF-8 must not abort an error message.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

result<nlohmann::json> parse_json_text(std::string_view text, const std::string& file) {
  // nlohmann keeps the last of two equal keys without a word; a repeated key in a policy file is
  // almost always a mistake, so the parser callback tracks the keys of every open object.
  std::vector<std::set<std::string>> open_objects;
  // Holds the first repeated key only; the callback stops looking once it is set.
  std::optional<std::string> repeated;
  const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using event_t = nlohmann::json::parse_event_t;
    // The vector serves as a stack with one key set per open object, so the same key in a nested
    // or neighbouring object is no repetition: {"a": {"a": 1}} passes, {"a": 1, "a": 2} does not.
    if (event == event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == event_t::object_end) {
      if (!open_objects.empty()) open_objects.pop_back();
    } else if (event == event_t::key && !open_objects.empty() && !repeated) {
      // At a key event `parsed` holds the key itself as a JSON string, so the reference to a
      // string is valid.
      const auto& key = parsed.get_ref<const std::string&>();
      if (!open_objects.back().insert(key).second) repeated = key;
    }
    // Returning false would make the parser drop the element. The callback only watches, and the
    // repetition is reported after parsing.
    return true;
  };
  try {
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), watch);
    // Reached only if the whole text parsed, so a syntax error takes precedence over a repeated
    // key.
    if (repeated) return fail(file + ": the key " + quoted_text(*repeated) + " appears twice in one object");
    return value;
  } catch (const nlohmann::json::exception& e) {
    return fail(file + ": not valid JSON: " + e.what());
  }
}

// An empty file reads as empty text, which parse_json_text then refuses as not valid JSON.
result<nlohmann::json> read_json_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path.string() + ": cannot be read: " + support::os_error_text(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return fail(path.string() + ": cannot be read");
  return parse_json_text(buffer.str(), path.string());
}

// The reader is built before the type test because fault() needs its file and path. An empty path
// stands for the top level of the document.
result<object_reader> object_reader::open(const nlohmann::json& value, std::string file, std::string path) {
  object_reader reader(value, std::move(file), std::move(path));
  if (!value.is_object()) {
    return tl::unexpected(reader.fault(std::string("expected an object, found ") + value.type_name()));
  }
  return reader;
}

// With the path "remote" and the key "urls[1]" this gives "remote.urls[1]"; at the top level the
// key stands alone.
std::string object_reader::key_path(std::string_view key) const {
  return m_path.empty() ? std::string(key) : m_path + "." + std::string(key);
}

support::error object_reader::fault(std::string_view key, std::string_view what) const {
  return support::error{m_file + ": " + key_path(key) + ": " + std::string(what)};
}

// For faults of the object as a whole, such as a missing combination of keys, where no single key
// is to blame.
support::error object_reader::fault(std::string_view what) const {
  if (m_path.empty()) return support::error{m_file + ": " + std::string(what)};
  return support::error{m_file + ": " + m_path + ": " + std::string(what)};
}

support::error object_reader::wrong_type(std::string_view key, std::string_view expected,
                                         const nlohmann::json& found) const {
  return fault(key, "expected " + std::string(expected) + ", found " + found.type_name());
}

// The accessors below look up their keys here, so that finish() knows which ones were asked for. A
// new accessor that bypasses it would have its key reported as unknown.
const nlohmann::json* object_reader::take(std::string_view key) {
  // Recorded even when the key is absent, which does no harm: finish() goes through the keys
  // present in the object.
  m_read.emplace(key);
  const auto it = m_value->find(key);
  return it == m_value->end() ? nullptr : &*it;
}

result<std::string> object_reader::required_string(std::string_view key) {
  const nlohmann::json* v = take(key);
  if (v == nullptr) return tl::unexpected(fault(key, "missing (a string is required)"));
  if (!v->is_string()) return tl::unexpected(wrong_type(key, "a string", *v));
  return v->get<std::string>();
}

result<std::optional<std::string>> object_reader::optional_string(std::string_view key) {
  const nlohmann::json* v = take(key);
  // Null counts as absent here; required_string, boolean and the list readers refuse it as a wrong
  // type.
  if (v == nullptr || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return tl::unexpected(wrong_type(key, "a string or null", *v));
  return std::optional<std::string>(v->get<std::string>());
}

result<bool> object_reader::boolean(std::string_view key, bool fallback) {
  const nlohmann::json* v = take(key);
  if (v == nullptr) return fallback;
  if (!v->is_boolean()) return tl::unexpected(wrong_type(key, "true or false", *v));
  return v->get<bool>();
}

// Accepts a key that may be left out but has one permitted value when written.
result<void> object_reader::only(std::string_view key, const nlohmann::json& accepted, std::string_view why) {
  const nlohmann::json* v = take(key);
  if (v != nullptr && *v != accepted) {
    return tl::unexpected(fault(key, "must be " + accepted.dump() + ": " + std::string(why)));
  }
  return {};
}

// Keeps "absent" apart from "empty": a missing key gives an empty optional, [] gives an optional
// holding an empty list.
result<std::optional<std::vector<std::string>>> object_reader::optional_string_list(std::string_view key) {
  const nlohmann::json* v = take(key);
  if (v == nullptr) return std::optional<std::vector<std::string>>();
  if (!v->is_array()) return tl::unexpected(wrong_type(key, "a list of strings", *v));
  std::vector<std::string> out;
  out.reserve(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) {
    const nlohmann::json& item = (*v)[i];
    if (!item.is_string()) {
      return tl::unexpected(wrong_type(std::string(key) + "[" + std::to_string(i) + "]", "a string", item));
    }
    out.push_back(item.get<std::string>());
  }
  return std::optional<std::vector<std::string>>(std::move(out));
}

result<std::vector<std::string>> object_reader::string_list(
    std::string_view key, std::optional<std::vector<std::string>> fallback) {
  auto list = optional_string_list(key);
  if (!list) return tl::unexpected(list.error());
  // The first star unwraps the result, so this tests whether the key was present. A list written
  // as [] is returned as it is and does not bring in the fallback.
  if (*list) return std::move(**list);
  if (fallback) return std::move(*fallback);
  return tl::unexpected(fault(key, "missing (a list of strings is required)"));
}

result<object_reader> object_reader::object(std::string_view key) {
  const nlohmann::json* v = take(key);
  if (v == nullptr) return tl::unexpected(fault(key, "missing (an object is required)"));
  // Passing the joined path down lets a fault deep inside name its full place, such as
  // "default.permissions[0]".
  return open(*v, m_file, key_path(key));
}

result<std::optional<object_reader>> object_reader::optional_object(std::string_view key) {
  const nlohmann::json* v = take(key);
  if (v == nullptr) return std::optional<object_reader>();
  auto reader = open(*v, m_file, key_path(key));
  if (!reader) return tl::unexpected(reader.error());
  return std::optional<object_reader>(std::move(*reader));
}

result<std::vector<object_reader>> object_reader::object_list(std::string_view key) {
  const nlohmann::json* v = take(key);
  std::vector<object_reader> out;
  // A missing key is not a fault here, so a caller that needs at least one object must test for an
  // empty list.
  if (v == nullptr) return out;
  if (!v->is_array()) return tl::unexpected(wrong_type(key, "a list of objects", *v));
  for (std::size_t i = 0; i < v->size(); ++i) {
    // The index becomes part of the path, so a fault in the first item reads
    // "permissions[0].identifier".
    auto reader = open((*v)[i], m_file, key_path(key) + "[" + std::to_string(i) + "]");
    if (!reader) return tl::unexpected(reader.error());
    out.push_back(std::move(*reader));
  }
  return out;
}

// Call it after the last read. It covers the direct keys of this object only; a nested object
// needs a finish() on its own reader.
result<void> object_reader::finish() const {
  for (const auto& item : m_value->items()) {
    if (!m_read.contains(item.key())) return tl::unexpected(fault(item.key(), "unknown key"));
  }
  return {};
}

}  // namespace kova_embed
