// The directories where the engine keeps an application's website data: for the user alone, and
// taken over once from where an earlier version kept them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace webshell::detail {

// Makes `dir` (with any missing directories above it) and keeps it and everything below it to the
// user alone: directories 0700, files 0600. Symbolic links are neither followed nor changed. What
// cannot be changed is reported on standard error and left as it is.
void keep_private(const std::string& dir);

// Moves an earlier version's data directory to `parent`/`wanted` when that does not exist yet:
// `parent`/`name` for the first of `earlier` (exact names of directories, never taken from how the
// program was started) that is a real directory holding at least one entry of `layout` (what the
// engine keeps there), so that a directory of the same name that is not the engine's stays where it
// is. Nothing is ever deleted. Returns whether a directory was moved.
bool adopt_earlier(const std::string& parent, const std::string& wanted, std::span<const std::string> earlier,
                   std::span<const std::string_view> layout);

}  // namespace webshell::detail
