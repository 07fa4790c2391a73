// rename_no_replace on macOS: renamex_np with RENAME_EXCL.
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "support/files.hpp"

namespace support {

result<void> rename_no_replace(const std::string& from, const std::string& to) {
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return {};
  if (errno != ENOTSUP) return fail_system(errno);
  // A file system without the flag: a hard link never replaces anything either.
  if (::link(from.c_str(), to.c_str()) != 0) return fail_system(errno);
  ::unlink(from.c_str());
  return {};
}

}  // namespace support
