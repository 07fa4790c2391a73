// New files beside a target, listed in the process's list of what it owns until put in place.
#include "support/new_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "owned.hpp"
#include "support/files.hpp"

namespace support {
namespace {

// The directory part of `target` with its final "/" (empty for a bare name), and the name.
std::pair<std::string, std::string> split(const std::string& target) {
  // "/a/b.txt" gives {"/a/", "b.txt"} and "b.txt" gives {"", "b.txt"}. "/a/" gives an empty name,
  // which create() refuses with EISDIR.
  const auto slash = target.rfind('/');
  if (slash == std::string::npos) return {std::string(), target};
  return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

// Name "b.txt" with tag "new" gives ".b.txt.new.". create() and remove_abandoned_beside() both
// build it here, so the cleanup matches exactly the names that were made.
std::string hidden_prefix(const std::string& name, std::string_view tag) {
  std::string prefix = ".";
  prefix += name;
  prefix += '.';
  prefix += tag;
  prefix += '.';
  return prefix;
}

}  // namespace

result<new_file_beside> new_file_beside::create(const std::string& target, std::string_view tag, mode_t mode,
                                                at_way_out end) {
  const auto [directory, name] = split(target);
  if (name.empty()) return fail_system(EISDIR, target);
  static constexpr char k_letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  // Both bounds are inclusive: the array holds 62 characters and a terminating NUL, so sizeof is
  // 63 and the last index picked is 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof k_letters - 2);
  const std::string prefix = directory + hidden_prefix(name, tag);
  // A taken name or an interrupted open uses up one attempt and draws new letters; after 100 the
  // caller gets EEXIST.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix;
    for (int i = 0; i < 6; ++i) path += k_letters[pick(random)];
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST || errno == EINTR) continue;
      return fail_system(errno, target);
    }
    bool refused = false;
    if (end == at_way_out::remove) {
      // The file exists before it is listed. If the way out ran in between, it never saw this
      // path, so the file has to be removed here.
      auto& o = detail::owned_by_process();
      std::lock_guard lock(o.mutex);
      refused = o.ending;
      if (!refused) o.files.push_back(path);
    }
    if (refused) {
      ::close(fd);
      ::unlink(path.c_str());
      return fail_system(ECANCELED, target);
    }
    new_file_beside f;
    f.m_target = target;
    f.m_path = std::move(path);
    f.m_fd = fd;
    f.m_listed = end == at_way_out::remove;
    return f;
  }
  return fail_system(EEXIST, target);
}

new_file_beside::new_file_beside(new_file_beside&& other) noexcept
    : m_target(std::move(other.m_target)),
      m_path(std::move(other.m_path)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_listed(other.m_listed) {
  // A moved-from string may still hold its text. Emptied, it makes discard() on the old object
  // return early instead of unlinking the file the new object owns.
  other.m_path.clear();
}

new_file_beside::~new_file_beside() {
  discard();
}

bool new_file_beside::still_ours() const {
  // Device and inode together identify a file. lstat does not follow a symbolic link put under the
  // name, so such a link counts as a different file.
  struct stat by_fd {};
  struct stat by_name {};
  return m_fd >= 0 && ::fstat(m_fd, &by_fd) == 0 && ::lstat(m_path.c_str(), &by_name) == 0 &&
         by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

result<void> new_file_beside::write_all(std::string_view bytes) {
  if (m_fd < 0) return fail_system(EBADF);
  // write() may take fewer bytes than asked: if 4 of 10 are written, the loop goes on with the
  // other 6.
  while (!bytes.empty()) {
    const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_system(errno, m_path);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

result<void> new_file_beside::commit(existing what) {
  if (m_fd < 0) return fail_system(EBADF);
  // Done before the mutex is taken, so a slow disk does not hold up other users of the list. From
  // here on a failure keeps the descriptor and path, and discard() still removes the file.
  if (::fsync(m_fd) != 0) return fail_system(errno, m_path);
  auto& o = detail::owned_by_process();
  // Locked only for a listed file, and then held across the rename and the erase, so the way out
  // cannot begin between the check of `ending` and the file's arrival at the target.
  std::unique_lock lock(o.mutex, std::defer_lock);
  if (m_listed) {
    lock.lock();
    if (o.ending) return fail_system(ECANCELED);
  }
  if (what == existing::replace) {
    if (::rename(m_path.c_str(), m_target.c_str()) != 0) return fail_system(errno);
  } else if (result<void> moved = rename_no_replace(m_path, m_target); !moved) {
    return moved;
  }
  if (m_listed) std::erase(o.files, m_path);
  // With no path and no descriptor left, the destructor's discard() does nothing and a second
  // commit() fails with EBADF.
  m_path.clear();
  ::close(std::exchange(m_fd, -1));
  return {};
}

void new_file_beside::discard() noexcept {
  if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
  // Empty after a commit, a move or an earlier discard(), so repeated calls are harmless.
  if (m_path.empty()) return;
  if (!m_listed) {
    ::unlink(m_path.c_str());
    m_path.clear();
    return;
  }
  auto& o = detail::owned_by_process();
  std::lock_guard lock(o.mutex);
  // Once the program is ending the way out has removed it already.
  if (!o.ending) {
    std::erase(o.files, m_path);
    ::unlink(m_path.c_str());
  }
  m_path.clear();
}

void remove_abandoned_beside(const std::string& target, std::string_view tag) {
  const auto [directory, name] = split(target);
  const std::string prefix = hidden_prefix(name, tag);
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry = e->d_name;
    if (!entry.starts_with(prefix)) continue;
    const std::string path = directory + std::string(entry);
    struct stat st {};
    // lstat looks at the entry itself: a symbolic link or directory with a matching name is left
    // alone.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      ::unlink(path.c_str());
  }
  ::closedir(dir);
}

}  // namespace support
