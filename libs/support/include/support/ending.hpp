// The way out of a program that runs children in process groups of their own (child_groups.hpp)
// and keeps files for a while (lock_file.hpp, new_file.hpp).
#pragma once

namespace support {

// Ends the process groups of the children start_in_group() started (SIGKILL: none gets to write
// anything more, and whatever a child started in turn goes with it) and collects their leaders,
// removes the lock files and the new files not yet put in place, and from then on refuses to start
// such a child or put such a file in place (ECANCELED). Never waits for a child to finish its work.
// For the last moments of the program: it cannot be undone.
void end_children_and_files() noexcept;

}  // namespace support
