// Downloads: the offered file name, which downloads need the user, and the life of each one.
#include "common/downloads.hpp"

#include "common/backend.hpp"
#include "common/core.hpp"
#include "common/window.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>

#include "support/files.hpp"
#include "support/utf8.hpp"

namespace webshell::detail {
namespace {

// Counted in bytes, not characters, so a name in a script with multi-byte UTF-8 reaches it after
// fewer letters.
constexpr std::size_t k_max_name_bytes = 255;  // NAME_MAX of common file systems
// Includes the dot, so at most 15 bytes may follow it. A longer tail is treated as part of the
// name and may be cut.
constexpr std::size_t k_max_kept_extension = 16;

// A fixed ASCII set: the answer does not depend on the locale, and bytes of multi-byte characters,
// negative where char is signed, simply do not match.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Cuts `name` to at most `limit` bytes without splitting a character.
std::string cut(std::string name, std::size_t limit) {
  if (name.size() <= limit) return name;
  // `name[end]` is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
  // would fall inside a character, so it moves back to that character's lead byte. With limit 255
  // and a three-byte character starting at 254, the result is 254 bytes.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

}  // namespace

// Works in three passes: replace what must not appear in a file name, strip the ends, then limit
// the length. The order matters, since stripping can leave nothing and the fallback name must then
// step in.
std::string safe_download_name(std::string_view suggested) {
  // White space around the suggestion goes first, so that a trailing line break does not become "_".
  while (!suggested.empty() && is_space(suggested.front())) suggested.remove_prefix(1);
  while (!suggested.empty() && is_space(suggested.back())) suggested.remove_suffix(1);
  std::string name;
  name.reserve(suggested.size());
  for (std::size_t i = 0; i < suggested.size();) {
    const auto [code, n] = support::utf8::decode_checked(suggested, i);
    // Bytes that are not UTF-8 become one "_" for each part a decoder would replace.
    const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
    // With both separators replaced, the result is a single path component: "../a/b" becomes
    // ".._a_b" here and "_a_b" once the leading dots are stripped.
    if (code == support::utf8::k_ill_formed || control || code == '/' || code == '\\') {
      name += '_';
    } else {
      name.append(suggested.substr(i, n));
    }
    i += n;
  }
  // White space around the name and leading dots go; what is left may start with white space
  // again (". .x"), so both are stripped together.
  std::size_t begin = 0;
  while (begin < name.size() && (is_space(name[begin]) || name[begin] == '.')) ++begin;
  std::size_t end = name.size();
  while (end > begin && is_space(name[end - 1])) --end;
  name = name.substr(begin, end - begin);
  // Reached for an empty suggestion, and for one made of dots and white space alone, such as "..".
  if (name.empty()) return std::string(k_fallback_download_name);

  if (name.size() > k_max_name_bytes) {
    const std::size_t dot = name.rfind('.');
    const std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot;
    if (dot != std::string::npos && dot > 0 && extension <= k_max_kept_extension) {
      // The stem gives way so that the file keeps its type: 300 letters and ".pdf" make 304 bytes,
      // the extension takes 4, and the stem is cut to 251 for a total of 255.
      name = cut(name.substr(0, dot), k_max_name_bytes - extension) + name.substr(dot);
    } else {
      name = cut(std::move(name), k_max_name_bytes);
    }
  }
  return name;
}

// Returns the reason for a refusal, or nothing when the download may go on. The tests run from the
// strongest permission down: an act of the user is enough by itself, even on a page the policy
// does not admit, and origins are compared just for subframes.
std::optional<std::string> download_refusal(const download_start& start, std::string_view page_origin) {
  if (start.shell_menu || start.user_gesture) return std::nullopt;
  if (!start.page_admitted) return "a page outside the access policy started it without the user";
  if (start.main_frame) return std::nullopt;
  const std::string page = document_origin(page_origin);
  std::string origin;
  if (start.initiator_origin) {
    origin = document_origin(*start.initiator_origin);
  } else {
    // Without an initiator, the origin has to be derived from an address. A data: URL has no
    // useful origin of its own, so the referrer stands in for it. The scheme is matched without
    // regard to case (OR with 0x20 turns "DATA" into "data"), and the size test keeps index 4 in
    // range.
    bool data_url = start.url.size() >= 5 && start.url[4] == ':';
    for (std::size_t i = 0; data_url && i < 4; ++i) data_url = (start.url[i] | 0x20) == "data"[i];
    origin = document_origin(data_url ? start.referrer : start.url);
  }
  // Opaque origins are all written "null", so two unrelated ones would compare equal; a "null"
  // page therefore matches nothing. A `fetch_site` that is present must agree as well, while an
  // empty one leaves the decision to the origins.
  const bool same =
      page != "null" && origin == page && (start.fetch_site.empty() || start.fetch_site == "same-origin");
  if (!same) return "a frame of another origin started it without the user";
  return std::nullopt;
}

// Reserves a temporary name beside `target` and returns it; `commit` later renames it into place.
// Sharing the folder keeps that rename within one directory. `create` says whether the empty file
// stays for the engine to write into.
support::result<std::string> download_file::begin(std::string target, bool replace, bool create) {
  // A second `begin` on the same object removes the earlier temporary file, whose name would
  // otherwise be lost.
  discard();
  const auto slash = target.rfind('/');
  if (slash == std::string::npos) return support::fail("not a path: " + target);
  // A new file of a name nobody can guess, with the permissions the user's umask gives new files.
  static constexpr char k_letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = target.substr(0, slash + 1) + ".download-";
    for (int i = 0; i < 12; ++i) temporary += k_letters[random() % (sizeof k_letters - 1)];
    // O_EXCL makes the call fail on an existing entry, a symbolic link included, instead of
    // opening it. That case draws a new name, up to 100 times; another error, such as a folder
    // without write permission, would recur and ends the loop.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return support::fail_system(errno, "cannot write in " + target.substr(0, slash));
  ::close(fd);
  // Creating the file has shown that the folder can be written to. An engine that creates the file
  // itself needs the name to be free again.
  if (!create) ::unlink(temporary.c_str());
  m_target = std::move(target);
  m_temporary = temporary;
  m_replace = replace;
  return temporary;
}

// On failure `m_temporary` stays set, so that a following `discard` still removes the partial
// file.
support::result<void> download_file::commit() {
  if (m_temporary.empty()) return support::fail("nothing was written");
  if (m_replace) {
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) return support::fail_system(errno);
  } else if (auto moved = support::rename_no_replace(m_temporary, m_target); !moved) {
    return moved;
  }
  // From here `discard` does nothing. `m_target` is kept, because the finished notice still reads
  // it.
  m_temporary.clear();
  return {};
}

void download_file::discard() noexcept {
  if (m_temporary.empty()) return;
  ::unlink(m_temporary.c_str());
  // WebKitGTK writes beside its destination while the data arrives.
  ::unlink((m_temporary + ".wkdownload").c_str());
  m_temporary.clear();
}

// An engine that cannot show the type leaves no choice but to download; otherwise the header
// decides. "ATTACHMENT; filename=a" gives true, "inline" gives false.
bool becomes_download(bool engine_shows_type, std::string_view content_disposition) {
  if (!engine_shows_type) return true;
  while (!content_disposition.empty() && is_space(content_disposition.front()))
    content_disposition.remove_prefix(1);
  constexpr std::string_view k_attachment = "attachment";
  if (content_disposition.size() < k_attachment.size()) return false;
  for (std::size_t i = 0; i < k_attachment.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(content_disposition[i])) != k_attachment[i]) return false;
  }
  // "attachment" alone or followed by its parameters, not a longer token ("attachments").
  const std::string_view rest = content_disposition.substr(k_attachment.size());
  return rest.empty() || rest.front() == ';' || is_space(rest.front());
}

std::string download_folder(std::string_view downloads, std::string_view home) {
  struct stat info {};
  const std::string folder(downloads);
  if (!folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return folder;
  return std::string(home);
}

// ---------------------------------------------------------------------------------------------
// The application's downloads.

namespace {

// An entry marked ended counts as absent. It can still be in the map while `cancel` or
// `app_download_finished` is at work, and this keeps a call made back from the engine or a window
// in that time from handling it twice.
download_tracker::entry* find_entry(app_state& state, std::uint64_t id) {
  const auto it = state.downloads.entries.find(id);
  if (it == state.downloads.entries.end() || it->second->ended) return nullptr;
  return it->second.get();
}

// The name of the file the user chose, as the notices show it.
std::string shown_name(const download_tracker::entry& e) {
  const std::string& target = e.file.target();
  // `begin` accepts just targets with a slash, so this is the part after the last one. Before
  // `begin` has succeeded the target is not yet the user's choice, which is why callers check
  // `running` first.
  return target.substr(target.rfind('/') + 1);
}

void release_dialog(app_state& state, download_tracker::entry& e) {
  // Clears the shared flag just for the download that owns the dialog. One refused because
  // another's dialog is open passes through `cancel` too, and must not release that dialog.
  if (std::exchange(e.asking, false)) state.downloads.dialog_open = false;
}

// Ends download `id` at once: the engine is told to stop, what it wrote is removed, and whatever it
// still reports of it is not heard.
void cancel(app_state& state, std::uint64_t id, download_tracker::entry& e) {
  e.ended = true;
  release_dialog(state, e);
  e.file.discard();
  backend_cancel_download(state, id);
  // Destroys `e`, so callers return straight after `cancel`.
  state.downloads.entries.erase(id);
}

}  // namespace

// Registers the download and returns its id. A refusal is merely recorded here; the engine is told
// to stop when it asks for a destination.
std::uint64_t app_download_started(app_state& state, window_core* window, std::string_view address,
                                   const download_request* request) {
  const std::uint64_t id = ++state.downloads.last_id;
  auto e = std::make_unique<download_tracker::entry>();
  e->window = window;
  e->address = std::string(address);
  if (window == nullptr) {
    say("refused a download of " + loggable_address(e->address) + ": no window to ask in");
    e->refused = true;
  } else if (request != nullptr) {
    e->refused = !window->download_requested(*request);
  }
  state.downloads.entries.emplace(id, std::move(e));
  return id;
}

void app_download_destination_asked(app_state& state, std::uint64_t id, std::string_view suggested) {
  auto* e = find_entry(state, id);
  if (e == nullptr) return;
  if (e->refused) return cancel(state, id, *e);
  if (e->window == nullptr) {
    say("refused a download of " + loggable_address(e->address) + ": its window has closed");
    return cancel(state, id, *e);
  }
  if (state.downloads.dialog_open) {
    say("refused a download of " + loggable_address(e->address) + ": another save dialog is open");
    return cancel(state, id, *e);
  }
  // Both flags are set before the dialog is requested, so an answer that came during the call
  // would already be accepted.
  state.downloads.dialog_open = true;
  e->asking = true;
  backend_show_save_dialog(state, id, *e->window,
                           download_folder(state.downloads.downloads_folder, state.downloads.home_folder),
                           safe_download_name(suggested));
}

void app_save_dialog_answered(app_state& state, std::uint64_t id, const std::optional<std::string>& path,
                              bool replace) {
  auto* e = find_entry(state, id);
  if (e == nullptr || !e->asking) return;
  // Done before the outcome is looked at, so that every path below leaves the dialog free for
  // another download.
  release_dialog(state, *e);
  if (!path) return cancel(state, id, *e);
  auto temporary = e->file.begin(*path, replace, !state.downloads.engine_creates_file);
  if (!temporary) {
    say("download of " + loggable_address(e->address) + " failed: " + temporary.error().message);
    return cancel(state, id, *e);
  }
  // Set once a temporary file exists; progress and the closing notices depend on it. The call with
  // 0 and 0 below then announces the download before data arrives.
  e->running = true;
  backend_set_download_destination(state, id, *temporary);
  app_download_progress(state, id, 0, 0);
}

void app_download_progress(app_state& state, std::uint64_t id, std::uint64_t received, std::uint64_t total) {
  auto* e = find_entry(state, id);
  if (e == nullptr || !e->running || e->window == nullptr) return;
  e->window->download_progress(id, shown_name(*e), received, total);
}

void app_download_failed(app_state& state, std::uint64_t id, std::string_view reason) {
  auto* e = find_entry(state, id);
  if (e == nullptr) return;
  e->failed = true;
  // The first reason is kept. An empty one marks a cancellation, which `app_download_finished`
  // passes over in silence. The entry lives on until that call.
  if (e->failure.empty()) e->failure = std::string(reason);
}

void app_download_finished(app_state& state, std::uint64_t id) {
  auto* e = find_entry(state, id);
  if (e == nullptr) return;
  e->ended = true;
  if (!e->failed && e->running) {
    if (auto placed = e->file.commit(); !placed) {
      e->failed = true;
      e->failure = placed.error().message;
    }
  } else if (!e->failed) {
    // Ended before anything was written (the connection dropped while the dialog was open).
    e->failed = true;
  }
  if (e->failed && !e->failure.empty()) {
    say("download of " + loggable_address(e->address) + " failed: " + e->failure);
  }
  // The window says how it ended; a download cancelled (by the user, or on the way out) says nothing.
  if (e->window != nullptr && e->running) {
    if (!e->failed) {
      e->window->download_done(id, shown_name(*e), e->file.target());
    } else if (!e->failure.empty()) {
      e->window->download_failed(id, shown_name(*e), e->failure);
    }
  }
  // Has no effect after a successful `commit`; after a failure it removes the partial file.
  e->file.discard();
  if (e->asking) {
    // The download ended while the user was still choosing. The entry is already marked ended, so
    // a late answer from the dialog is ignored.
    release_dialog(state, *e);
    backend_close_save_dialog(state, id);
  }
  state.downloads.entries.erase(id);
}

std::vector<std::uint64_t> app_downloads_running(const app_state& state) {
  std::vector<std::uint64_t> out;
  for (const auto& [id, e] : state.downloads.entries) {
    if (!e->ended) out.push_back(id);
  }
  return out;
}

void app_downloads_cancel_all(app_state& state) {
  // Runs over a copy of the ids, because `cancel` erases from the map and would invalidate an
  // iterator into it.
  for (const std::uint64_t id : app_downloads_running(state)) {
    if (auto* e = find_entry(state, id)) cancel(state, id, *e);
  }
}

// Entries hold a bare pointer to their window, which must not outlive it. A running download
// carries on without notices and its file is still put in place; one that has yet to ask for a
// destination is refused then.
void app_downloads_window_gone(app_state& state, const window_core* window) {
  for (auto& [id, e] : state.downloads.entries) {
    if (e->window == window) e->window = nullptr;
  }
}

}  // namespace webshell::detail
