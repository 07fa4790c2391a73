// Files as the shell writes them for the user: moved into place without replacing what is there.
#pragma once

#include <string>

#include "support/result.hpp"

namespace support {

// Renames `from` to `to` only when nothing exists at `to`, in one step (a file that appears there
// meanwhile is never replaced): EEXIST otherwise. Where the file system cannot do that in one step,
// a hard link does the same and `from` is removed after it.
[[nodiscard]] result<void> rename_no_replace(const std::string& from, const std::string& to);

}  // namespace support
