// The desktop update installer: download URL, download path, the exclusion of overlapping
// installations, and the downloader and opener as child processes.
#include "installer.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "app_url.hpp"
#include "support/env.hpp"
#include "support/process.hpp"
#include "webshell/async.hpp"

namespace kova_desktop {
namespace {

constexpr std::string_view k_lock_file_name = ".KOVA.dmg.lock";

// Set while this process runs an installation. The lock file below covers other processes too,
// but on file systems that emulate flock with per-process record locks (NFS) two descriptors of
// one process would not exclude each other, so the process keeps its own flag as well.
std::atomic<bool> g_installing{false};

bool starts_with(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The right to write the download path: the in-process flag, and, when a lock file could be made
// beside the image, an exclusive flock on it.
class install_lock {
 public:
  // Fails with k_busy_text when another installation holds either part.
  static support::result<install_lock> acquire(const std::string& lock_path) {
    if (g_installing.exchange(true, std::memory_order_acq_rel))
      return support::fail(std::string(k_busy_text));
    install_lock lock;
    lock.m_holds_flag = true;  // from here on, any return releases the flag again unless kept
    for (;;) {
      // O_NOFOLLOW: a symbolic link planted under the lock's name must not make us create or
      // lock a file elsewhere. O_CLOEXEC: the children must not inherit (and so keep) the lock.
      const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EINTR) continue;
        // No lock file possible here (directory missing or read-only, a link in the way): the
        // in-process flag still holds, and the downloader meets the same directory and reports it.
        return lock;
      }
      struct stat held {};
      if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
        // Someone else's file in a shared directory: it must not be able to block every update.
        ::close(fd);
        return lock;
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return support::fail(std::string(k_busy_text));
        if (e == EINTR) continue;
        return lock;  // no flock on this file system
      }
      // The holder before us removes the file when it finishes. If it did so between our open and
      // our flock, we hold a lock on a name that no longer leads to it: start again with the file
      // that is there now.
      struct stat now {};
      if (::lstat(lock_path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
        lock.m_fd = fd;
        lock.m_path = lock_path;
        return lock;
      }
      ::close(fd);
    }
  }

  install_lock(install_lock&& other) noexcept
      : m_path(std::move(other.m_path)),
        m_fd(std::exchange(other.m_fd, -1)),
        m_holds_flag(std::exchange(other.m_holds_flag, false)) {}
  install_lock& operator=(install_lock&&) = delete;
  install_lock(const install_lock&) = delete;
  install_lock& operator=(const install_lock&) = delete;

  ~install_lock() {
    if (m_fd >= 0) {
      // Removed while still locked, so whoever opened this file meanwhile sees it was replaced.
      ::unlink(m_path.c_str());
      ::close(m_fd);
    }
    if (m_holds_flag) g_installing.store(false, std::memory_order_release);
  }

 private:
  install_lock() = default;

  std::string m_path;
  int m_fd = -1;
  bool m_holds_flag = false;
};

// Runs `program` with `args` and waits; the outcome is success, `failure_text` for a non-zero
// exit or a signal, or the system's text when the program could not be started or waited for.
support::result<void> run_step(const std::string& program, const std::vector<std::string>& args,
                               const char* failure_text) {
  const support::result<support::exit_status> status = support::run_and_wait(program, args);
  if (!status) return tl::unexpected(status.error());
  if (!status->success()) return support::fail(failure_text);
  return {};
}

}  // namespace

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
  if (std::optional<std::string> user_tmp = webshell::system::user_temp_dir()) return std::move(*user_tmp);
  return "/tmp";
}

support::result<void> install_blocking(const std::string& download_url, const installer_programs& programs) {
  // 1. Scheme, on bytes and case-sensitive: nothing else of the URL is examined here.
  if (!starts_with(download_url, "https://") && !starts_with(download_url, "http://")) {
    return support::fail("unsupported url");
  }

  // 2. Where the image goes. The path reaches the downloader and the opener as one argument each,
  // and is reported to the page in errors, so it has to be text.
  const std::string directory = download_directory();
  const std::string path = join_path(directory, k_installer_file_name);
  if (!support::is_valid_utf8(path)) return support::fail("bad download path");

  // An image path that already exists but belongs to another user (a file or link planted in a
  // shared temporary directory) would let that user redirect or swap what we download and open.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && existing.st_uid != ::geteuid()) {
    return support::fail("bad download path");
  }

  // 3. One installation at a time; held until the opener has ended, so the image is not replaced
  // while it is being opened either.
  support::result<install_lock> lock = install_lock::acquire(join_path(directory, k_lock_file_name));
  if (!lock) return tl::unexpected(lock.error());

  // 4. Download: fail on HTTP errors without writing the error page, quiet but still reporting
  // errors, follow redirects, retry transient failures twice, replace what is at the path. The
  // request carries nothing of the page's session: no cookie, header or credential.
  if (auto fetched = run_step(programs.downloader, {"-fsSL", "--retry", "2", "-o", path, download_url},
                              "download failed");
      !fetched) {
    return fetched;
  }

  // 5. Let the system check the downloaded code before it runs, then open the image.
  if (support::result<void> marked = webshell::system::mark_downloaded_file(path); !marked) return marked;
  return run_step(programs.opener, {path}, "open failed");
}

asio::awaitable<support::result<void>> install_desktop_update(installer_programs programs) {
  // Resolved anew on every call; the trailing "/" are removed once more by download_url_from.
  // The job is a named local, not a temporary inside the co_await: GCC 12 destroys lambda
  // temporaries of a co_await operand twice.
  auto job = [url = download_url_from(resolve_app_url()), programs = std::move(programs)] {
    return install_blocking(url, programs);
  };
  try {
    co_return co_await webshell::async::run_blocking(std::move(job));
  } catch (const webshell::async::thread_start_error&) {
    co_return support::fail("unable to start installer thread");
  }
}

}  // namespace kova_desktop
