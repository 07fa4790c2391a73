// A new file beside a target: written under a hidden name nobody else chose, then put in the
// target's place in one step (its data on disk first), or removed. Nothing partial ever shows under
// the target's name, and what was there stays intact until a complete file replaces it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace support {

class new_file_beside {
 public:
  // What happens to a file at the target when the new one takes its place.
  enum class existing { replace, keep };
  // What the way out (end_children_and_files) does with the file: removes it and refuses to put it in
  // place afterwards (for a file a child writes, which the way out ends), or leaves it to its owner
  // (for one this process writes itself, such as a file of the user's settings).
  enum class at_way_out { remove, leave };

  // A new empty file in the directory of `target` (the working directory when it has none), named
  // "." + the target's name + "." + `tag` + "." + six random letters and digits, created exclusively
  // (O_EXCL: never a file or link that is there already) with `mode` (the umask applies), open for
  // reading and writing, close-on-exec. See at_way_out for what the program's way out does with it.
  [[nodiscard]] static result<new_file_beside> create(const std::string& target, std::string_view tag,
                                                      mode_t mode = 0600,
                                                      at_way_out end = at_way_out::remove);

  new_file_beside(new_file_beside&& other) noexcept;
  new_file_beside& operator=(new_file_beside&&) = delete;
  new_file_beside(const new_file_beside&) = delete;
  new_file_beside& operator=(const new_file_beside&) = delete;
  // discard().
  ~new_file_beside();

  [[nodiscard]] const std::string& path() const noexcept { return m_path; }
  [[nodiscard]] const std::string& target() const noexcept { return m_target; }
  [[nodiscard]] int fd() const noexcept { return m_fd; }

  // True while path() still names the file create() made: another program that wrote to it by
  // name wrote into this file.
  [[nodiscard]] bool still_ours() const;

  // Writes all of `bytes` at the current offset.
  [[nodiscard]] result<void> write_all(std::string_view bytes);

  // Flushes the file to disk, then renames it to the target: over what is there, or (keep) only when
  // nothing is, failing with EEXIST otherwise. Afterwards the object holds nothing. A file the way
  // out removes fails with ECANCELED once the program is ending.
  [[nodiscard]] result<void> commit(existing what = existing::replace);

  // Closes the file and removes it, unless it was put in place.
  void discard() noexcept;

 private:
  new_file_beside() = default;

  std::string m_target;
  std::string m_path;
  int m_fd = -1;
  bool m_listed = false;
};

// Removes the files that new_file_beside::create(target, tag) made and a process which died left
// behind: this user's regular files in the target's directory whose name starts with "." + the
// target's name + "." + `tag` + ".". Only for a caller that holds what keeps out every other
// writer of such files (a lock_file), or it removes another's work in progress.
void remove_abandoned_beside(const std::string& target, std::string_view tag);

}  // namespace support
