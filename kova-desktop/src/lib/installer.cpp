// The desktop update installer: download URL, download path, the downloader and the opener, and the
// check of what was fetched. The exclusion of overlapping installations, the children's process
// groups and the hidden file beside the image are support's (lock_file, child_groups, new_file).
#include "installer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "app_url.hpp"
#include "disk_image.hpp"
#include "support/child_groups.hpp"
#include "support/ending.hpp"
#include "support/env.hpp"
#include "support/new_file.hpp"
#include "support/utf8.hpp"
#include "webshell/async.hpp"

namespace kova_desktop {
namespace {

constexpr std::string_view k_lock_file_name = ".KOVA.dmg.lock";
// Downloads in progress are ".KOVA.dmg.part." and six random characters beside the image.
constexpr std::string_view k_partial_tag = "part";

// The downloader gives up connecting after this long, and counts a download as stalled when fewer
// than k_stall_bytes_per_second arrived during installer_options::stall_seconds.
constexpr int k_connect_timeout_seconds = 30;
constexpr int k_stall_bytes_per_second = 4096;

// Runs `program` with `args` in a process group of its own and waits; the outcome is success,
// `failure_text` for a non-zero exit or a signal, or the system's text when the program could not
// be started or waited for. `keep_going` may end it early (see support::finish_in_group).
support::result<void> run_step(const std::string& program, const std::vector<std::string>& args,
                               const support::spawn_options& options, const char* failure_text,
                               const std::function<bool()>& keep_going = {}) {
  const support::result<support::exit_status> status =
      support::run_in_group(program, args, options, keep_going);
  if (!status) return tl::unexpected(status.error());
  if (!status->success()) return support::fail(failure_text);
  return {};
}

// The downloader's arguments: no configuration file (-q, which counts only as the first argument:
// the user's ~/.curlrc could add options the installer forbids, such as another output or
// protocol), fail on HTTP errors without writing the error page, quiet but still reporting errors,
// follow redirects, retry transient failures twice; then the limits. The request carries nothing
// of the page's session: no cookie, header or credential.
std::vector<std::string> downloader_arguments(const std::string& url, const std::string& into,
                                              const installer_options& options) {
  return {"-q", "-fsSL", "--retry", "2",
          // The URL is used as it is: "{a,b}" and "[1-9]" are not patterns of several URLs.
          "--globoff",
          // The URL's own scheme only (an http URL, used in development, may be upgraded), and
          // redirects only to https: no downgrade, no ftp:, no file:.
          "--proto", std::string_view(url).starts_with("https://") ? "=https" : "=http,https",
          "--proto-redir", "=https", "--connect-timeout", std::to_string(k_connect_timeout_seconds),
          // A stall limit instead of a total time limit: a large image on a slow line completes.
          "--speed-limit", std::to_string(k_stall_bytes_per_second), "--speed-time",
          std::to_string(options.stall_seconds),
          // Refused up front when the server announces more; a body without a length is cut off
          // by the installer, which watches the file while the downloader writes it.
          "--max-filesize", std::to_string(options.max_bytes), "-o", into, url};
}

}  // namespace

std::optional<installation_claim> claim_installation() {
  // The lock file beside the image covers other processes too, but it is taken only once the
  // download path is known, and on file systems that emulate flock with per-process record locks
  // (NFS) two descriptors of one process would not exclude each other.
  return support::process_claim::take("kova-desktop installation");
}

std::string download_url_from(std::string app_url) {
  while (!app_url.empty() && app_url.back() == '/') app_url.pop_back();
  app_url += k_download_segment;
  app_url += k_installer_file_name;
  return app_url;
}

std::string join_path(std::string_view left, std::string_view right) {
  if (left.empty()) return std::string(right);
  std::string joined(left);
  if (joined.back() != '/') joined += '/';
  joined += right;
  return joined;
}

std::string download_directory() {
  if (const std::optional<std::string> home = support::env_bytes("HOME")) {
    std::string downloads = join_path(*home, "Downloads");
    // stat, not lstat: a Downloads that is a symbolic link to a directory counts. Any failure
    // (missing, not accessible) means the temporary directory.
    struct stat st {};
    if (::stat(downloads.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return downloads;
  }
  if (std::optional<std::string> tmpdir = support::env_bytes("TMPDIR")) return std::move(*tmpdir);
  if (std::optional<std::string> user_tmp = system::user_temp_dir()) return std::move(*user_tmp);
  return "/tmp";
}

support::result<void> install_blocking(const installation_claim& /*claim*/, const std::string& download_url,
                                       const installer_options& options) {
  // 1. Scheme, on bytes and case-sensitive: nothing else of the URL is examined here.
  if (!download_url.starts_with("https://") && !download_url.starts_with("http://")) {
    return support::fail("unsupported url");
  }

  // 2. Where the image goes. The path reaches the opener as one argument and is reported to the
  // page in errors, so it has to be text.
  const std::string directory = download_directory();
  const std::string path = join_path(directory, k_installer_file_name);
  if (!support::utf8::is_valid(path)) return support::fail("bad download path");

  // An image path that already exists but belongs to another user (a file or link planted in a
  // shared temporary directory) would let that user swap what we open.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && existing.st_uid != ::geteuid()) {
    return support::fail("bad download path");
  }

  // 3. One installation at a time across processes; held until the opener has ended, so the image
  // is not replaced while it is being opened either. Where no lock file can be had (directory
  // missing or read-only, a link in the way, someone else's file, no flock) the claim still holds
  // in this process, and the download meets the same directory and fails.
  const support::result<support::lock_file> lock =
      support::lock_file::acquire(join_path(directory, k_lock_file_name));
  if (!lock && lock.error().code.value() == EWOULDBLOCK) return support::fail(std::string(k_busy_text));
  // Every downloader that could still write a partial file holds the lock as well.
  if (lock) support::remove_abandoned_beside(path, k_partial_tag);

  // 4. Download into a file of its own. The downloader keeps the lock for as long as it lives, so
  // that no other installation starts while it could still write, even if this process is gone.
  // curl refuses a body whose announced length is too large, but not one that comes without a
  // length, which could fill the disk: the file is watched while it grows.
  support::result<support::new_file_beside> partial = support::new_file_beside::create(path, k_partial_tag);
  if (!partial) return support::fail("download failed");
  const auto within_bounds = [&] {
    struct stat st {};
    return ::fstat(partial->fd(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) <= options.max_bytes;
  };
  if (auto fetched =
          run_step(options.downloader, downloader_arguments(download_url, partial->path(), options),
                   {.keep_fd = lock ? lock->fd() : -1}, "download failed", within_bounds);
      !fetched) {
    return fetched;
  }

  // 5. Only a disk image is opened: a page served in its place (an application URL with a query
  // makes the server answer with the application's page) fails here and is removed.
  if (!partial->still_ours() || !is_disk_image(partial->fd())) return support::fail("download failed");

  // 6. Let the system check the downloaded code before it runs, then replace the image at once.
  if (support::result<void> marked = system::mark_downloaded_file(partial->path()); !marked) return marked;
  if (support::result<void> placed = partial->commit(); !placed) return placed;

  // 7. Open it.
  return run_step(options.opener, {path}, {}, "open failed");
}

asio::awaitable<support::result<void>> install_desktop_update(installation_claim claim,
                                                              installer_options options) {
  // Resolved anew on every call; the trailing "/" are removed once more by download_url_from.
  // The job is a named local, not a temporary inside the co_await: GCC 12 destroys lambda
  // temporaries of a co_await operand twice.
  auto job = [&claim, url = download_url_from(resolve_app_url()), options = std::move(options)] {
    return install_blocking(claim, url, options);
  };
  support::result<void> outcome = support::fail("unable to start installer thread");
  try {
    outcome = co_await webshell::async::run_blocking(std::move(job));
  } catch (const std::system_error&) {
    // The blocking pool could not start its thread; the job never ran.
  }
  // Given up before the reply leaves, so that a call made in answer to it is not refused.
  claim.release();
  co_return outcome;
}

void end_installations() noexcept {
  support::end_children_and_files();
}

}  // namespace kova_desktop
