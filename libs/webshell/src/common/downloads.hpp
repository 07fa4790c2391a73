// Downloads, the platform-neutral part: the name a save dialog offers, which downloads a page may
// start without the user, which responses become downloads, and the life of every download of the
// application (download_tracker), from the engine's report to its end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace webshell::detail {

struct app_state;
class window_core;
struct download_request;

// The name offered when nothing usable was suggested.
inline constexpr std::string_view k_fallback_download_name = "download";

// `suggested` made safe to offer as one file name in the download folder: path separators and
// control characters (C0, DEL, C1) become "_", bytes that are not UTF-8 become "_", white space
// around it and leading dots go (no hidden files, no "." or ".."), and a name longer than 255 bytes
// is cut at a character boundary, keeping a short extension. Empty results become
// k_fallback_download_name.
[[nodiscard]] std::string safe_download_name(std::string_view suggested);

// What is known about how a download came about.
struct download_start {
  // The window's own document started it, or its navigation's response became the download (an
  // attachment, a type the window cannot show).
  bool main_frame = false;
  bool user_gesture = false;  // the navigation that led to it came from the user
  bool shell_menu = false;    // the shell's own context menu (Save Image As, Download Linked File)
  // The access policy admits the window's document to some command: a page of the application.
  bool page_admitted = false;
  std::string_view url;         // what is downloaded
  std::string_view referrer;    // the Referer the request carries, if any
  std::string_view fetch_site;  // its Sec-Fetch-Site header, if any
  // The origin of the frame that started it, when the engine tells.
  std::optional<std::string_view> initiator_origin;
};

// Why a download may not go on to the save dialog while the window shows a document of origin
// `page_origin`, or nothing when it may. What the user started (in the page or in the shell's
// menu) may. A page outside the access policy may not put a save dialog in front of the user on
// its own, nor may a frame of another origin than the page's (an embedded advertisement, a hostile
// widget) in any page; the page itself and its same-origin frames may. A frame can only download
// what it could load: an `<a download>` of its own origin (or a data: or blob: address it made),
// or what a navigation of the frame answers with. So where the engine does not tell the frame's
// origin, the download's address does, except for data: addresses, which are judged by the
// document that asked for them (the referrer), and navigations that another origin started
// (Sec-Fetch-Site).
[[nodiscard]] std::optional<std::string> download_refusal(const download_start& start,
                                                          std::string_view page_origin);

// The file of one download, from the save dialog's answer to the end. The engine is never given
// the user's file as its destination (an engine deletes its destination when a download fails,
// and may replace it when the transfer starts): it writes a hidden file beside the chosen name,
// which takes the name only once the download is complete, over an existing file only when the
// user confirmed replacing it in the dialog. A download that fails or is cancelled leaves every
// file as it was.
class download_file {
 public:
  download_file() = default;
  download_file(const download_file&) = delete;
  download_file& operator=(const download_file&) = delete;
  ~download_file() { discard(); }

  // The user chose `target`, confirming to replace a file there when `replace`. Returns the hidden
  // file (".download-XXXXXX" beside it) for the engine to write: created empty, or with `create`
  // false only named, for an engine that insists on creating its destination itself.
  [[nodiscard]] support::result<std::string> begin(std::string target, bool replace, bool create = true);
  // The engine finished writing: the hidden file takes the target's name (see above).
  [[nodiscard]] support::result<void> commit();
  // Removes the hidden file and what the engine may have left beside it.
  void discard() noexcept;

  [[nodiscard]] const std::string& target() const noexcept { return m_target; }

 private:
  std::string m_target;
  std::string m_temporary;
  bool m_replace = false;
};

// Whether a response of a navigation becomes a download instead of a document: an attachment
// (its Content-Disposition says so) or a type the engine cannot show (a program, an archive, a
// nameless octet stream), which an engine would otherwise drop without a word.
[[nodiscard]] bool becomes_download(bool engine_shows_type, std::string_view content_disposition);

// The folder a save dialog opens in: the user's download folder (`downloads`, as the system names
// it) when it is a folder, else the home folder.
[[nodiscard]] std::string download_folder(std::string_view downloads, std::string_view home);

// Every download of the application, from the engine's report until it has ended. Downloads belong
// to the application, not to a window: one goes on (and its hidden file is cleaned up) when the
// window that started it closes; its notices show in that window while it is open. Each has a
// number of its own, which the backend names it by in its reports and the window's notices use.
struct download_tracker {
  struct entry {
    window_core* window = nullptr;  // where its notices show, while the window is open
    std::string address;
    bool refused = false;  // judged: no save dialog, cancelled when the engine asks for a place
    bool asking = false;   // its save dialog is open, and holds the one slot
    bool running = false;  // the engine writes to `file`
    bool ended = false;    // over (the engine may still report it)
    std::string failure;   // why it failed, in words; empty: it did not (or was cancelled)
    bool failed = false;
    download_file file;
  };
  std::map<std::uint64_t, std::unique_ptr<entry>> entries;
  std::uint64_t last_id = 0;
  // A save dialog is open (at most one at a time, across the application).
  bool dialog_open = false;
  // The engine creates its destination itself and refuses one that exists (see download_file::begin).
  bool engine_creates_file = false;
  // The user's download folder as the system names it, and the home folder (see download_folder).
  std::string downloads_folder;
  std::string home_folder;
};

// --- A download's events, as the backend reports them (main thread).

// The engine started a download of `address` in the web view of `window` (nothing: no window of
// the shell). `request`: what is known of how it came about, judged by
// window_core::download_requested; nothing when the window already allowed it at the navigation
// that became the download. Returns its number.
std::uint64_t app_download_started(app_state& state, window_core* window, std::string_view address,
                                   const download_request* request);
// The engine asks where the download goes, suggesting `suggested` as its name: a download the
// window refused, or one whose window has gone, is cancelled; so is one while another save dialog
// is open. Otherwise the save dialog opens (backend_show_save_dialog) in the download folder.
void app_download_destination_asked(app_state& state, std::uint64_t id, std::string_view suggested);
// The save dialog closed: the user chose `path` (confirming to replace a file there when
// `replace`), or nothing. The dialog's slot is free again at once, whatever the download does next.
void app_save_dialog_answered(app_state& state, std::uint64_t id, const std::optional<std::string>& path,
                              bool replace);
// `received` of `total` bytes (0: not known) have arrived.
void app_download_progress(app_state& state, std::uint64_t id, std::uint64_t received, std::uint64_t total);
// The download failed for `reason` (empty: it was cancelled). The end follows (app_download_finished).
void app_download_failed(app_state& state, std::uint64_t id, std::string_view reason);
// The engine is done with the download: complete, its file takes the chosen name; failed, the log
// says "download of <address> failed: <reason>" and the window says why; either way the hidden file
// is gone and a dialog still open closes.
void app_download_finished(app_state& state, std::uint64_t id);
// The downloads the engine still writes or asks about, oldest first (to cancel on the way out).
[[nodiscard]] std::vector<std::uint64_t> app_downloads_running(const app_state& state);
// The program ends: every download is cancelled (backend_cancel_download) and its hidden file removed.
void app_downloads_cancel_all(app_state& state);
// `window` has gone: its downloads go on without notices.
void app_downloads_window_gone(app_state& state, const window_core* window);

}  // namespace webshell::detail
