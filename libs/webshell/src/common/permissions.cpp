// The user's answers to the questions of pages, and how the questions read.
#include "common/permissions.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/core.hpp"
#include "support/new_file.hpp"

namespace webshell::detail {

// Gives each capability its stable name, builds the keys and question wording from it, and keeps
// the user's yes or no in a map from origin and key. Constructing `answers` with a path fills the
// map from JSON; `remember` changes the map and then rewrites the whole file, and `forget_all`
// clears both. Keys are compared as exact strings, so lookups have to use `answer_key` just as
// storing does. The names end up in the file: changing one orphans the answers saved under it. A
// failed read or write is reported through `say`, and the answers in memory go on working.
std::string_view capability_name(capability what) noexcept {
  switch (what) {
    case capability::notifications:
      return "notifications";
    case capability::camera:
      return "camera";
    case capability::microphone:
      return "microphone";
    case capability::display_capture:
      return "display-capture";
    case capability::geolocation:
      return "geolocation";
    case capability::clipboard_read:
      return "clipboard-read";
    case capability::open_link:
      return "open-link";
  }
  return "unknown";
}

// Compares whole names, case included. Screen sharing and opening links are not in the list, so
// "display-capture" yields nothing, which `window_core::permission_query` reports as denied.
std::optional<capability> queried_capability(std::string_view name) noexcept {
  for (const auto c : {capability::notifications, capability::camera, capability::microphone,
                       capability::geolocation, capability::clipboard_read}) {
    if (capability_name(c) == name) return c;
  }
  return std::nullopt;
}

std::string answers_file(std::string_view data_home, std::string_view identifier) {
  // The identifier becomes one directory below `data_home`; "..", or "a/b", would lead to some
  // other place. The empty result tells `app_open_answers` to attach no file.
  if (data_home.empty() || identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find('/') != std::string_view::npos) {
    return {};
  }
  std::string file(data_home);
  // "/data" and "/data/" both lead to "/data/<identifier>/permissions.json".
  if (file.back() != '/') file += '/';
  return file.append(identifier).append("/permissions.json");
}

std::string answer_key(capability what, std::string_view detail) {
  std::string key(capability_name(what));
  // The detail makes separate answers: `open_link` with "slack" is kept as "open-link:slack", so
  // agreeing to one scheme says nothing about another. Without a detail the key is the bare name.
  if (!detail.empty()) key.append(":").append(detail);
  return key;
}

std::string question_text(std::string_view origin, const permission_request& r) {
  return std::string(origin) + " wants to " + describe(r.what, r.detail);
}

std::string describe(const std::vector<capability>& what, std::string_view detail) {
  std::vector<std::string> parts;
  // Both devices must be known before any wording is chosen, hence a pass of its own. When both
  // are asked for, the joint phrase goes in first and the two device cases below add nothing,
  // whichever order the request had.
  bool camera = false, microphone = false;
  for (const auto c : what) {
    camera = camera || c == capability::camera;
    microphone = microphone || c == capability::microphone;
  }
  if (camera && microphone) parts.emplace_back("use your camera and microphone");
  for (const auto c : what) {
    switch (c) {
      case capability::notifications:
        parts.emplace_back("show notifications");
        break;
      case capability::camera:
        if (!microphone) parts.emplace_back("use your camera");
        break;
      case capability::microphone:
        if (!camera) parts.emplace_back("use your microphone");
        break;
      case capability::display_capture:
        parts.emplace_back("share your screen");
        break;
      case capability::geolocation:
        parts.emplace_back("know your location");
        break;
      case capability::clipboard_read:
        parts.emplace_back("read what you copied");
        break;
      case capability::open_link:
        parts.emplace_back("open " + std::string(detail) + ": links with another application");
        break;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Three parts read "a, b and c", two read "a and b"; no parts give an empty string.
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

answers::answers(std::string file) : m_file(std::move(file)) {
  std::ifstream in(m_file);
  // A file that does not open is passed over silently. `m_file` stays set here and at the returns
  // below, so the next `remember` still writes to that path, with what the map holds by then.
  if (!in) return;
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    say("cannot read the answers in " + m_file + ": " + e.what());
    return;
  }
  // Anything but an object takes the end iterator, which the next test checks before it
  // dereferences `list`.
  const auto list = j.is_object() ? j.find("answers") : j.end();
  if (list == j.end() || !list->is_array()) {
    say("cannot read the answers in " + m_file + ": no list of answers");
    return;
  }
  std::size_t skipped = 0;
  for (const auto& a : *list) {
    const auto origin = a.is_object() ? a.find("origin") : a.end();
    const auto what = a.is_object() ? a.find("what") : a.end();
    const auto allowed = a.is_object() ? a.find("allowed") : a.end();
    // An origin exactly as a document reports it (no path, no "null"): the engine is handed these.
    const bool valid = a.is_object() && origin != a.end() && what != a.end() && allowed != a.end() &&
                       origin->is_string() && what->is_string() && allowed->is_boolean() &&
                       document_origin(origin->get<std::string>()) == origin->get<std::string>() &&
                       origin->get<std::string>() != "null" && !what->get<std::string>().empty();
    if (!valid) {
      ++skipped;
      continue;
    }
    // Not counted as skipped, since the entry is well formed. It stays in the file until the next
    // save writes the map without it.
    if (what->get<std::string>() == capability_name(capability::display_capture)) continue;
    // Of two entries for the same origin and key, the later one in the file wins.
    m_answers[{origin->get<std::string>(), what->get<std::string>()}] = allowed->get<bool>();
  }
  if (skipped > 0) {
    say("skipped " + std::to_string(skipped) + (skipped == 1 ? " entry" : " entries") + " of " + m_file +
        " that are not answers");
  }
}

std::optional<bool> answers::find(std::string_view origin, std::string_view key) const {
  const auto it = m_answers.find(std::pair<std::string, std::string>(origin, key));
  // No answer is not the same as a stored false: `permission_requested` may still ask the user
  // after the first, but denies at once on the second.
  if (it == m_answers.end()) return std::nullopt;
  return it->second;
}

void answers::remember(std::string_view origin, std::string_view key, bool allowed) {
  // Replaces an earlier answer to the same question. The map changes before the file, so the
  // answer holds for this run even if saving fails.
  m_answers[{std::string(origin), std::string(key)}] = allowed;
  save();
}

void answers::forget_all() {
  m_answers.clear();
  // ENOENT counts as success: no answer may ever have been written. The map is already empty by
  // now, so a failed removal affects only what a later start reads.
  if (!m_file.empty() && ::unlink(m_file.c_str()) != 0 && errno != ENOENT) {
    say("cannot forget the answers in " + m_file + ": " + std::strerror(errno));
  }
}

std::pair<std::vector<std::string>, std::vector<std::string>> answers::origins(std::string_view key) const {
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  for (const auto& [k, allowed] : m_answers) {
    // The key must match whole, so "open-link" does not find "open-link:slack". Both lists come
    // out sorted by origin, as the map is.
    if (k.second == key) (allowed ? out.first : out.second).push_back(k.first);
  }
  return out;
}

void answers::save() const {
  if (m_file.empty()) return;
  nlohmann::json list = nlohmann::json::array();
  // The map's order makes the file's order, so the same answers give the same text.
  for (const auto& [k, allowed] : m_answers)
    list.push_back({{"origin", k.first}, {"what", k.second}, {"allowed", allowed}});
  const std::string text = nlohmann::json{{"answers", list}}.dump(2) + "\n";
  // The application's own directory may not exist yet (nothing else of the shell's wrote there).
  if (const auto slash = m_file.rfind('/'); slash != std::string::npos && slash > 0) {
    (void)::mkdir(m_file.substr(0, slash).c_str(), 0700);
  }
  // A new file beside the old one, for the user alone, which then takes the old one's place; an
  // answer given while the program ends is kept too.
  using support::new_file_beside;
  auto file = new_file_beside::create(m_file, "new", 0600, new_file_beside::at_way_out::leave);
  // An error from creating the file is carried into `kept`, so one message covers all three steps.
  // `commit` runs only after the whole text was written; a failed write leaves the old answers in
  // place.
  support::result<void> kept = file ? file->write_all(text) : tl::unexpected(file.error());
  if (kept) kept = file->commit();
  if (!kept) say("cannot keep the answers in " + m_file + ": " + kept.error().code.message());
}

}  // namespace webshell::detail
