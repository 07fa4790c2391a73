// The desktop update installer behind the command install_desktop_update: downloads the current
// installer disk image from the web application's site into the Downloads folder (or the temporary
// directory) with the system's downloader, marks it as downloaded, and hands it to the system's
// opener.
#pragma once

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "support/result.hpp"
#include "webshell/system.hpp"

namespace kova_desktop {

// Last segment of the download URL and name of the file on disk.
inline constexpr std::string_view k_installer_file_name = "KOVA.dmg";
// What goes between the application URL and the file name.
inline constexpr std::string_view k_download_segment = "/download/";
inline constexpr char k_downloader[] = "/usr/bin/curl";

// The text of a call refused because another installation is running (see install_blocking).
inline constexpr std::string_view k_busy_text = "update already in progress";

// The programs the installer starts, by absolute path. The shipped program uses the defaults;
// tests put stand-ins here.
struct installer_programs {
  std::string downloader = k_downloader;
  std::string opener = webshell::system::k_opener;
};

// The application URL with every trailing "/" removed, then "/download/KOVA.dmg". Nothing is
// parsed, normalised or escaped.
[[nodiscard]] std::string download_url_from(std::string app_url);

// Joins two path parts with one "/", except when `left` is empty (the result is `right`) or
// already ends in "/".
[[nodiscard]] std::string join_path(std::string_view left, std::string_view right);

// The directory the image goes to: $HOME/Downloads when HOME is set and that is an existing
// directory (following symbolic links); otherwise TMPDIR when set; otherwise the system's
// per-user temporary directory; otherwise "/tmp". Raw bytes, read anew on every call.
[[nodiscard]] std::string download_directory();

// The blocking job: checks the scheme of `download_url` ("https://" or "http://", on bytes,
// case-sensitive), chooses the download path (download_directory() joined with KOVA.dmg), checks
// it is UTF-8, runs the downloader as `downloader -fsSL --retry 2 -o <path> <url>`, marks the
// image as downloaded and runs `opener <path>`, waiting for each. Children inherit the standard
// streams, environment and working directory; nothing is written to standard error.
//
// Fails with "unsupported url", "bad download path", "download failed" (the downloader ended
// non-zero or by a signal; the opener is not run), "open failed" (the image stays in place), the
// system's "{message} (os error {n})" when a program cannot be started or waited for, or the
// marking step's error (the opener is not run then).
//
// Overlapping calls are refused, not queued: while one installation runs, another call (from this
// process or from another one writing the same download path) fails at once with k_busy_text and
// starts nothing, so two downloads never write the image together and an image is never replaced
// while the opener reads it. The exclusion uses an exclusive lock on a hidden lock file beside the
// image (".KOVA.dmg.lock"), removed again when the installation ends; the system releases the lock
// if the process dies. An existing download path owned by another user is refused as
// "bad download path" rather than written through.
[[nodiscard]] support::result<void> install_blocking(const std::string& download_url,
                                                     const installer_programs& programs);

// The command's body: resolves the application URL (anew on every call), builds the download URL
// and awaits install_blocking() on the blocking pool without holding a runtime thread. When no
// thread can be started for the job it ends with "unable to start installer thread".
[[nodiscard]] asio::awaitable<support::result<void>> install_desktop_update(installer_programs programs = {});

}  // namespace kova_desktop
