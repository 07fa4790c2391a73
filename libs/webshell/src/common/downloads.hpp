// Downloads, the platform-neutral part: the name a save dialog offers, and which downloads a page
// may start without the user.
#pragma once

#include <string>
#include <string_view>

namespace webshell::detail {

// The name offered when nothing usable was suggested.
inline constexpr std::string_view k_fallback_download_name = "download";

// `suggested` made safe to offer as one file name in the download folder: path separators and
// control characters (C0, DEL, C1) become "_", bytes that are not UTF-8 become "_", white space
// around it and leading dots go (no hidden files, no "." or ".."), and a name longer than 255 bytes
// is cut at a character boundary, keeping a short extension. Empty results become
// k_fallback_download_name.
[[nodiscard]] std::string safe_download_name(std::string_view suggested);

// What the engine tells about how a download came about.
struct download_start {
  // The response of a navigation of the window's own document turned into the download (an
  // attachment, a type the window cannot show).
  bool main_frame = false;
  bool user_gesture = false;    // the navigation that led to it came from the user
  std::string_view url;         // what is downloaded
  std::string_view referrer;    // the Referer the request carries, if any
  std::string_view fetch_site;  // its Sec-Fetch-Site header, if any
};

// Whether a download may go on to the save dialog while the window shows a document of origin
// `page_origin`. A frame of another origin (an embedded advertisement, a hostile widget) must not
// put a save dialog in front of the user, or a file in their folder, on its own; a download the
// user started, or one of the page itself or its same-origin frames, is fine. A frame can only
// download what it could load: an `<a download>` of its own origin (or a data: or blob: address
// it made), or what a navigation of the frame answers with. So the download's address tells the
// frame's origin, except for data: addresses, which are judged by the document that asked for
// them (the referrer), and navigations that another origin started (Sec-Fetch-Site).
[[nodiscard]] bool download_allowed(const download_start& start, std::string_view page_origin);

}  // namespace webshell::detail
