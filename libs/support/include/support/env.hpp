// Reading the process environment as raw bytes: an unset variable is distinct from an empty one.
// And variables a program sets for its own process only, which the programs it starts do not get.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace support {

// The value of `name` exactly as the environment holds it, or nothing when it is unset.
[[nodiscard]] std::optional<std::string> env_bytes(const char* name);

// Sets `name` to `value` in this process's environment, for this process and the libraries in it:
// the programs it starts through spawn() get the variable as it was before (unset, or its earlier
// value). Call it only before any thread that may read the environment starts (setenv beside such
// a thread is undefined): before the program's own threads, and before the toolkit's and GLib's.
void set_for_this_process(const char* name, const char* value);

// The environment for a child ("NAME=value" entries): this process's, with every variable that
// set_for_this_process() changed as it was before.
[[nodiscard]] std::vector<std::string> environment_for_children();

// Whether set_for_this_process() changed anything (when not, the environment is the children's).
[[nodiscard]] bool environment_changed_for_this_process();

}  // namespace support
