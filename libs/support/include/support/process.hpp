// Starting a program by absolute path with an argument vector, and waiting for its exit status.
// Never through a command interpreter: each argument reaches the child as one element of argv.
#pragma once

#include <string>
#include <vector>

#include "support/result.hpp"

namespace support {

// How a child ended: with an exit code, or killed by a signal.
struct exit_status {
  int code = 0;       // valid when !signalled
  int signal = 0;     // valid when signalled
  bool signalled = false;
  [[nodiscard]] bool success() const noexcept { return !signalled && code == 0; }
};

// "{message} (os error {n})", the C library's message for errno value `n`.
[[nodiscard]] std::string os_error_text(int n);

// Starts `program` (an absolute path) with `args` after the program name, inheriting the standard
// streams, environment and working directory, and waits for it to end. Fails with os_error_text()
// when the program cannot be started or the wait fails.
[[nodiscard]] result<exit_status> run_and_wait(const std::string& program, const std::vector<std::string>& args);

}  // namespace support
