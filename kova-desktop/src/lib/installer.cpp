// The desktop update installer: download URL, download path, the exclusion of overlapping
// installations, the downloader and opener as child processes, the check of what was fetched, and
// the ending of children when the program ends.
#include "installer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "app_url.hpp"
#include "support/env.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"
#include "webshell/async.hpp"

namespace kova_desktop {
namespace {

constexpr std::string_view k_lock_file_name = ".KOVA.dmg.lock";
// Downloads in progress: ".KOVA.dmg.part." and six random characters.
constexpr std::string_view k_partial_prefix = ".KOVA.dmg.part.";

// The downloader gives up connecting after this long, and counts a download as stalled when fewer
// than k_stall_bytes_per_second arrived during installer_options::stall_seconds.
constexpr int k_connect_timeout_seconds = 30;
constexpr int k_stall_bytes_per_second = 4096;

// Set while this process runs an installation (see installation_claim). The lock file covers other
// processes too, but on file systems that emulate flock with per-process record locks (NFS) two
// descriptors of one process would not exclude each other, so the process keeps its own flag.
std::atomic<bool> g_installing{false};

// What the exit path has to undo: the children of running installations (each leads a process
// group of its own) and the files they leave (partial downloads, lock files). Children are
// collected only under the mutex, so a pid listed here always names our child, never a reused pid.
struct running_installations {
  std::mutex mutex;
  bool ending = false;
  std::vector<pid_t> children;
  std::vector<std::string> files;
};

running_installations& running() {
  // Never destroyed: the exit path may run while a blocking thread still uses it.
  static auto* const r = new running_installations();
  return *r;
}

void track_file(const std::string& path) {
  auto& r = running();
  std::lock_guard lock(r.mutex);
  r.files.push_back(path);
}

void forget_file(const std::string& path) {
  auto& r = running();
  std::lock_guard lock(r.mutex);
  std::erase(r.files, path);
}

// Starts a child in a process group of its own, listed for the exit path. None starts once the
// program is ending.
support::result<pid_t> start_child(const std::string& program, const std::vector<std::string>& args,
                                   support::spawn_options options) {
  options.own_process_group = true;
  auto& r = running();
  std::lock_guard lock(r.mutex);
  if (r.ending) return support::fail_system(ECANCELED);
  support::result<pid_t> pid = support::spawn(program, args, options);
  if (pid) r.children.push_back(*pid);
  return pid;
}

// Where a child writes and how large that file may grow: curl refuses a body whose announced
// length is too large, but not one that comes without a length, which could fill the disk.
struct size_watch {
  int fd = -1;
  std::uint64_t max_bytes = 0;
};

// Waits until `pid` has ended, ending its group when the watched file grows past its limit.
support::result<void> wait_ended(pid_t pid, const size_watch& watch) {
  if (watch.fd < 0) return support::wait_ended(pid);
  for (;;) {
    const support::result<bool> ended = support::wait_ended_for(pid, 250);
    if (!ended || *ended) return ended ? support::result<void>{} : tl::unexpected(ended.error());
    struct stat st {};
    if (::fstat(watch.fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > watch.max_bytes)
      ::kill(-pid, SIGKILL);
  }
}

// Waits for a child of start_child() and collects it, unless the exit path does so first.
support::result<support::exit_status> finish_child(pid_t pid, const size_watch& watch) {
  const support::result<void> ended = wait_ended(pid, watch);
  auto& r = running();
  std::lock_guard lock(r.mutex);
  if (r.ending) return support::fail_system(ECANCELED);
  std::erase(r.children, pid);
  if (!ended) return tl::unexpected(ended.error());
  return support::reap(pid);
}

// Runs `program` with `args` and waits; the outcome is success, `failure_text` for a non-zero
// exit or a signal, or the system's text when the program could not be started or waited for.
support::result<void> run_step(const std::string& program, const std::vector<std::string>& args,
                               const support::spawn_options& options, const char* failure_text,
                               const size_watch& watch = {}) {
  const support::result<pid_t> pid = start_child(program, args, options);
  if (!pid) return tl::unexpected(pid.error());
  const support::result<support::exit_status> status = finish_child(*pid, watch);
  if (!status) return tl::unexpected(status.error());
  if (!status->success()) return support::fail(failure_text);
  return {};
}

// The exclusion of installations in other processes: an exclusive flock on a lock file beside the
// image, when one can be made there.
class install_lock {
 public:
  // Fails with k_busy_text when another process holds the lock.
  static support::result<install_lock> acquire(const std::string& lock_path) {
    for (;;) {
      // O_NOFOLLOW: a symbolic link planted under the lock's name must not make us create or
      // lock a file elsewhere. O_CLOEXEC: only the downloader inherits the lock, on purpose.
      const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EINTR) continue;
        // No lock file possible here (directory missing or read-only, a link in the way): the
        // in-process claim still holds, and the download meets the same directory and fails.
        return install_lock();
      }
      struct stat held {};
      if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
        // Someone else's file in a shared directory: it must not be able to block every update.
        ::close(fd);
        return install_lock();
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return support::fail(std::string(k_busy_text));
        if (e == EINTR) continue;
        return install_lock();  // no flock on this file system
      }
      // The holder before us removes the file when it finishes. If it did so between our open and
      // our flock, we hold a lock on a name that no longer leads to it: start again with the file
      // that is there now.
      struct stat now {};
      if (::lstat(lock_path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
        install_lock lock;
        lock.m_fd = fd;
        lock.m_path = lock_path;
        track_file(lock_path);
        return lock;
      }
      ::close(fd);
    }
  }

  install_lock(install_lock&& other) noexcept
      : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)) {}
  install_lock& operator=(install_lock&&) = delete;
  install_lock(const install_lock&) = delete;
  install_lock& operator=(const install_lock&) = delete;

  ~install_lock() {
    if (m_fd >= 0) {
      forget_file(m_path);
      // Removed while still locked, so whoever opened this file meanwhile sees it was replaced.
      ::unlink(m_path.c_str());
      ::close(m_fd);
    }
  }

  // The locked descriptor, or -1 when no lock file could be had.
  [[nodiscard]] int fd() const noexcept { return m_fd; }

 private:
  install_lock() = default;

  std::string m_path;
  int m_fd = -1;
};

// Removes partial downloads that an installation which died left in `directory`. Only called with
// the lock held: every downloader that could still write one holds the lock as well.
void remove_abandoned_partials(const std::string& directory) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (!name.starts_with(k_partial_prefix)) continue;
    const std::string path = join_path(directory, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// A new, empty, owner-only file beside the image that the downloader writes into. Removed again
// unless it was put in place as the image.
class partial_file {
 public:
  static support::result<partial_file> create(const std::string& directory) {
    partial_file f;
    std::string name = join_path(directory, std::string(k_partial_prefix) + "XXXXXX");
    // Created exclusively with mode 0600 under a name nobody else chose.
    f.m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (f.m_fd < 0) return support::fail("download failed");
    f.m_path = std::move(name);
    track_file(f.m_path);
    return f;
  }

  partial_file(partial_file&& other) noexcept
      : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)) {}
  partial_file& operator=(partial_file&&) = delete;
  partial_file(const partial_file&) = delete;
  partial_file& operator=(const partial_file&) = delete;

  ~partial_file() {
    if (m_fd < 0) return;
    ::close(m_fd);
    if (!m_path.empty()) {
      ::unlink(m_path.c_str());
      forget_file(m_path);
    }
  }

  [[nodiscard]] const std::string& path() const noexcept { return m_path; }

  // True when the path still names the file made by create(): the downloader wrote there by name.
  [[nodiscard]] bool still_ours() const {
    struct stat by_fd {
    }, by_name{};
    return ::fstat(m_fd, &by_fd) == 0 && ::lstat(m_path.c_str(), &by_name) == 0 &&
           by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
  }

  [[nodiscard]] int fd() const noexcept { return m_fd; }

  // Renames the file over `target`, its data on disk first. Refused once the program is ending:
  // the exit path removes the file instead.
  support::result<void> put_in_place(const std::string& target) {
    if (::fsync(m_fd) != 0) return support::fail_system(errno);
    auto& r = running();
    std::lock_guard lock(r.mutex);
    if (r.ending) return support::fail_system(ECANCELED);
    if (::rename(m_path.c_str(), target.c_str()) != 0) return support::fail_system(errno);
    std::erase(r.files, m_path);
    m_path.clear();
    return {};
  }

 private:
  partial_file() = default;

  std::string m_path;
  int m_fd = -1;
};

std::uint32_t big_endian_32(const unsigned char* p) noexcept {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint64_t big_endian_64(const unsigned char* p) noexcept {
  return (std::uint64_t{big_endian_32(p)} << 32) | big_endian_32(p + 4);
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

installation_claim::installation_claim(installation_claim&& other) noexcept
    : m_held(std::exchange(other.m_held, false)) {}

installation_claim::~installation_claim() {
  release();
}

void installation_claim::release() noexcept {
  if (std::exchange(m_held, false)) g_installing.store(false, std::memory_order_release);
}

std::optional<installation_claim> claim_installation() noexcept {
  if (g_installing.exchange(true, std::memory_order_acq_rel)) return std::nullopt;
  return installation_claim();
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

bool is_disk_image(int fd) {
  // The trailer of the disk image format: a 512-byte block at the very end of the file.
  constexpr std::size_t k_trailer = 512;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(k_trailer))
    return false;
  std::array<unsigned char, k_trailer> t{};
  std::size_t got = 0;
  while (got < t.size()) {
    const ssize_t n =
        ::pread(fd, t.data() + got, t.size() - got, st.st_size - static_cast<off_t>(t.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  // Signature, version 4, and the trailer's own size.
  if (std::memcmp(t.data(), "koly", 4) != 0 || big_endian_32(&t[4]) != 4 ||
      big_endian_32(&t[8]) != k_trailer) {
    return false;
  }
  // Data fork (offset 24, length 32), resource fork (40, 48) and property list (216, 224) lie in
  // the file before the trailer: a cut-off or padded file fails here.
  const std::uint64_t before_trailer = static_cast<std::uint64_t>(st.st_size) - k_trailer;
  const auto fits = [&](std::size_t at) {
    const std::uint64_t offset = big_endian_64(&t[at]);
    const std::uint64_t length = big_endian_64(&t[at + 8]);
    return offset <= before_trailer && length <= before_trailer - offset;
  };
  return fits(24) && fits(40) && fits(216);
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
  // is not replaced while it is being opened either.
  support::result<install_lock> lock = install_lock::acquire(join_path(directory, k_lock_file_name));
  if (!lock) return tl::unexpected(lock.error());
  if (lock->fd() >= 0) remove_abandoned_partials(directory);

  // 4. Download into a file of its own. The downloader keeps the lock for as long as it lives, so
  // that no other installation starts while it could still write, even if this process is gone.
  support::result<partial_file> partial = partial_file::create(directory);
  if (!partial) return tl::unexpected(partial.error());
  if (auto fetched =
          run_step(options.downloader, downloader_arguments(download_url, partial->path(), options),
                   {.keep_fd = lock->fd()}, "download failed", {partial->fd(), options.max_bytes});
      !fetched) {
    return fetched;
  }

  // 5. Only a disk image is opened: a page served in its place (an application URL with a query
  // makes the server answer with the application's page) fails here and is removed.
  if (!partial->still_ours() || !is_disk_image(partial->fd())) return support::fail("download failed");

  // 6. Let the system check the downloaded code before it runs, then replace the image at once.
  if (support::result<void> marked = system::mark_downloaded_file(partial->path()); !marked) return marked;
  if (support::result<void> placed = partial->put_in_place(path); !placed) return placed;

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
  auto& r = running();
  std::lock_guard lock(r.mutex);
  r.ending = true;
  // SIGKILL: a downloader must not get to write anything more. The group takes what the child
  // started in turn (the opener's helpers) with it.
  for (const pid_t pid : r.children) ::kill(-pid, SIGKILL);
  for (const pid_t pid : r.children) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  r.children.clear();
  for (const std::string& path : r.files) ::unlink(path.c_str());
  r.files.clear();
}

}  // namespace kova_desktop
