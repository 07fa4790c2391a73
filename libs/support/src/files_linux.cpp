// rename_no_replace on Linux: renameat2 with RENAME_NOREPLACE.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "support/files.hpp"

namespace support {

result<void> rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return fail_system(errno);
  // A file system without the flag: a hard link never replaces anything either.
  if (::link(from.c_str(), to.c_str()) != 0) return fail_system(errno);
  ::unlink(from.c_str());
  return {};
}

}  // namespace support
