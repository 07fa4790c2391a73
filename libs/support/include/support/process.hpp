// Starting a program by absolute path with an argument vector, and waiting for its exit status.
// Never through a command interpreter: each argument reaches the child as one element of argv.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace support {

// How a child ended: with an exit code, or killed by a signal.
struct exit_status {
  int code = 0;    // valid when !signalled
  int signal = 0;  // valid when signalled
  bool signalled = false;
  [[nodiscard]] bool success() const noexcept { return !signalled && code == 0; }
};

// What a child gets beyond the defaults (the parent's standard streams, environment and working
// directory; an empty signal mask and default signal dispositions).
struct spawn_options {
  // The child leads a process group of its own, so that it and whatever it starts in turn can be
  // ended together with one kill(-pid, ...).
  bool own_process_group = false;
  // A descriptor of the parent that the child keeps although it is close-on-exec (-1: none).
  int keep_fd = -1;
};

// Starts `program` (an absolute path) with `args` after the program name. Returns once the program
// runs (its pid), or fails with the system's error (fail_system) when it cannot be started. The caller waits
// for it with wait_ended() and/or reap().
[[nodiscard]] result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args,
                                  const spawn_options& options = {});

// Waits until the child `pid` has ended without collecting its status: until reap() the pid cannot
// be reused, so the child (or its group) can still be named safely by another thread.
[[nodiscard]] result<void> wait_ended(pid_t pid);

// wait_ended() that gives up after `milliseconds`: true when the child has ended.
[[nodiscard]] result<bool> wait_ended_for(pid_t pid, int milliseconds);

// Waits for the child `pid` and collects its exit status.
[[nodiscard]] result<exit_status> reap(pid_t pid);

// spawn() with default options, then reap().
[[nodiscard]] result<exit_status> run_and_wait(const std::string& program,
                                               const std::vector<std::string>& args);

}  // namespace support
