// Lock files with flock, and claims on names within the process.
#include "support/lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "owned.hpp"

namespace support {
namespace {

struct claims {
  std::mutex mutex;
  std::set<std::string> held;
};

claims& claims_of_process() {
  // Never destroyed: a claim may be given up on another thread while the process ends.
  static auto* const c = new claims();
  return *c;
}

}  // namespace

result<lock_file> lock_file::acquire(const std::string& path) {
  for (;;) {
    // O_NOFOLLOW: a symbolic link planted under the lock's name must not make us create or lock a
    // file elsewhere. O_CLOEXEC: only the children that are given it inherit the lock.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return fail_system(errno, path);
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
      ::close(fd);
      return fail_system(EPERM, path);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EINTR) continue;
      return fail_system(e, path);
    }
    // The holder before us removes the file when it finishes. If it did so between our open and our
    // flock, we hold a lock on a name that no longer leads to it: start again with the file that
    // is there now.
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      auto& o = detail::owned_by_process();
      std::lock_guard lock(o.mutex);
      if (o.ending) {
        ::close(fd);
        return fail_system(ECANCELED, path);
      }
      o.files.push_back(path);
      return lock_file(path, fd);
    }
    ::close(fd);
  }
}

lock_file::lock_file(lock_file&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)) {}

lock_file::~lock_file() {
  if (m_fd < 0) return;
  {
    auto& o = detail::owned_by_process();
    std::lock_guard lock(o.mutex);
    // Removed while still locked, so that whoever opened the file meanwhile sees it was replaced.
    // Once the program is ending the way out has removed it already; the name may be another's.
    if (!o.ending) {
      std::erase(o.files, m_path);
      ::unlink(m_path.c_str());
    }
  }
  ::close(m_fd);
}

std::optional<process_claim> process_claim::take(std::string name) {
  auto& c = claims_of_process();
  std::lock_guard lock(c.mutex);
  if (!c.held.insert(name).second) return std::nullopt;
  return process_claim(std::move(name));
}

process_claim::process_claim(process_claim&& other) noexcept
    : m_name(std::move(other.m_name)), m_held(std::exchange(other.m_held, false)) {}

process_claim::~process_claim() {
  release();
}

void process_claim::release() noexcept {
  if (!std::exchange(m_held, false)) return;
  auto& c = claims_of_process();
  std::lock_guard lock(c.mutex);
  c.held.erase(m_name);
}

}  // namespace support
