// Exclusion of work that must not run twice at once: a lock file for other processes (and for
// children that outlive their parent), and a claim on a name within this process.
#pragma once

#include <optional>
#include <string>

#include "support/result.hpp"

namespace support {

// An exclusive flock on a lock file, held for as long as the object lives and removed when it goes
// (and by the way out, end_children_and_files). The descriptor is close-on-exec; a child that is
// given it (spawn_options::keep_fd) holds the lock as long as it lives, also after this process
// has gone.
class lock_file {
 public:
  // Takes the lock at `path`, creating the file owner-only when it is missing, never following a
  // symbolic link there. Fails with
  // - EWOULDBLOCK when the lock is held (by another process, by a child that inherited it, or by
  //   another lock_file of this process);
  // - EPERM when what is at `path` is not a regular file of this user: a file someone else made in
  //   a shared directory must not be able to keep us out, so the caller may go on unlocked;
  // - the system's error when no lock file can be had there (a missing or read-only directory,
  //   ELOOP for a symbolic link, ENOLCK or EOPNOTSUPP where the file system has no flock).
  // A lock file left by a holder that died is taken over: the lock died with it.
  [[nodiscard]] static result<lock_file> acquire(const std::string& path);

  lock_file(lock_file&& other) noexcept;
  lock_file& operator=(lock_file&&) = delete;
  lock_file(const lock_file&) = delete;
  lock_file& operator=(const lock_file&) = delete;
  ~lock_file();

  // The locked descriptor, for a child that is to keep the lock.
  [[nodiscard]] int fd() const noexcept { return m_fd; }
  [[nodiscard]] const std::string& path() const noexcept { return m_path; }

 private:
  lock_file(std::string path, int fd) noexcept : m_path(std::move(path)), m_fd(fd) {}

  std::string m_path;
  int m_fd = -1;
};

// The right to a name within this process: at most one holder at a time, given up by release()
// or when the object goes. It complements a lock file where the exclusion must start before the
// lock file's path is known, and on file systems that emulate flock with per-process record
// locks (NFS), where two descriptors of one process would not exclude each other.
class process_claim {
 public:
  // Nothing while another holder has `name`.
  [[nodiscard]] static std::optional<process_claim> take(std::string name);

  process_claim(process_claim&& other) noexcept;
  process_claim& operator=(process_claim&&) = delete;
  process_claim(const process_claim&) = delete;
  process_claim& operator=(const process_claim&) = delete;
  ~process_claim();

  void release() noexcept;

 private:
  explicit process_claim(std::string name) noexcept : m_name(std::move(name)), m_held(true) {}

  std::string m_name;
  bool m_held = false;
};

}  // namespace support
