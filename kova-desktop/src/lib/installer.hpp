// The desktop update installer behind the command install_desktop_update: downloads the current
// installer disk image from the web application's site into the Downloads folder (or the temporary
// directory) with the system's downloader, checks that it is a disk image, marks it as downloaded,
// and hands it to the system's opener.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "support/lock_file.hpp"
#include "support/result.hpp"
#include "system.hpp"

namespace kova_desktop {

// Last segment of the download URL and name of the file on disk.
inline constexpr std::string_view k_installer_file_name = "KOVA.dmg";
// What goes between the application URL and the file name.
inline constexpr std::string_view k_download_segment = "/download/";
inline constexpr char k_downloader[] = "/usr/bin/curl";

// The text of a call refused because another installation is running.
inline constexpr std::string_view k_busy_text = "update already in progress";

// The programs the installer starts, by absolute path, and the download's limits. The shipped
// program uses the defaults; tests put stand-ins and shorter limits here.
struct installer_options {
  std::string downloader = k_downloader;
  std::string opener = system::k_opener;
  // The download is abandoned (and retried, as any transient failure) when fewer than 4 KiB per
  // second arrived over this many seconds. A slow download that keeps moving is never cut off.
  int stall_seconds = 60;
  // The largest image accepted, far above any real one: a longer body is cut off there.
  std::uint64_t max_bytes = std::uint64_t{2} << 30;
};

// The right of this process to run one installation. Taken on the main thread before anything is
// scheduled, so that an overlapping call is refused at once; given up when the installation ends.
using installation_claim = support::process_claim;

// Nothing while an installation of this process holds its claim.
[[nodiscard]] std::optional<installation_claim> claim_installation();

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

// The blocking job. Checks the scheme of `download_url` ("https://" or "http://", on bytes,
// case-sensitive), chooses the download path (download_directory() joined with KOVA.dmg) and
// checks it is UTF-8. Then the downloader fetches the URL into a new owner-only file beside the
// image: without URL globbing, over the URL's own scheme only (an http URL may also use https),
// following redirects to https only, with a connect time-out, the stall limit and the size limit.
// A complete download that is a disk image is marked as downloaded and renamed over the image
// (so an earlier image stays intact until a verified one replaces it, and nothing partial is left);
// then the opener runs with the image's path. Children inherit the standard streams, environment
// and working directory and run in process groups of their own; nothing is written to standard
// error.
//
// Fails with "unsupported url", "bad download path", "download failed" (the downloader ended
// non-zero or by a signal, or what it fetched is not a disk image; the opener is not run), "open
// failed" (the image stays in place), the system's "{message} (os error {n})" when a program
// cannot be started or waited for or the image cannot be put in place, or the marking step's
// error (the opener is not run then).
//
// Overlapping installations are refused with k_busy_text: in this process through `claim`, across
// processes through an exclusive lock on a hidden lock file beside the image (".KOVA.dmg.lock"),
// which the downloader inherits, so that a downloader left behind by a shell that died still keeps
// every other installation out. An existing image path owned by another user is refused as
// "bad download path".
[[nodiscard]] support::result<void> install_blocking(const installation_claim& claim,
                                                     const std::string& download_url,
                                                     const installer_options& options);

// The command's body: resolves the application URL (anew on every call), builds the download URL
// and awaits install_blocking() on the blocking pool without holding a runtime thread; gives up
// `claim` when it ends. When no thread can be started for the job it ends with
// "unable to start installer thread".
[[nodiscard]] asio::awaitable<support::result<void>> install_desktop_update(installation_claim claim,
                                                                            installer_options options = {});

// For the program's exit path (window closed, quit, termination signal): ends the process groups
// of running installations at once and collects their leaders, removes their partial downloads and
// lock files, and lets no installation start another child or put an image in place afterwards.
// Never waits for a download to finish.
void end_installations() noexcept;

}  // namespace kova_desktop
