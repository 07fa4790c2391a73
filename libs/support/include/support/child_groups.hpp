// Child processes that lead process groups of their own, so that each can be ended together with
// whatever it started in turn, and that the program's way out ends at once
// (end_children_and_files in ending.hpp) instead of waiting for them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/result.hpp"

namespace support {

// spawn() with own_process_group set, the child listed for the way out. Fails with ECANCELED once
// the program is ending.
[[nodiscard]] result<pid_t> start_in_group(const std::string& program, const std::vector<std::string>& args,
                                           spawn_options options = {});

// Waits for a child of start_in_group() and collects its exit status. While it runs, `keep_going`
// (when given) is asked every `check_ms` milliseconds; once it answers false the child's whole
// group is killed (SIGKILL) and the wait goes on until the child has ended. Fails with ECANCELED
// when the way out ended and collected the child first.
[[nodiscard]] result<exit_status> finish_in_group(pid_t pid, const std::function<bool()>& keep_going = {},
                                                  int check_ms = 250);

// start_in_group(), then finish_in_group().
[[nodiscard]] result<exit_status> run_in_group(const std::string& program,
                                               const std::vector<std::string>& args,
                                               const spawn_options& options = {},
                                               const std::function<bool()>& keep_going = {});

}  // namespace support
