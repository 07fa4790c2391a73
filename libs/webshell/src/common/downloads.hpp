// Downloads, the platform-neutral part: the name a save dialog offers, and which downloads a page
// may start without the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace webshell::detail {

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

}  // namespace webshell::detail
