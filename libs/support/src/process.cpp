// Child processes through posix_spawn and waitpid.
#include "support/process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace support {

std::string os_error_text(int n) {
  // strerror_r has two incompatible prototypes; std::strerror is thread-safe in glibc for
  // valid numbers, which are the only ones that reach this (they come from the C library).
  return std::string(std::strerror(n)) + " (os error " + std::to_string(n) + ")";
}

result<exit_status> run_and_wait(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // No file actions: the child inherits the standard streams, the environment and the working
  // directory as they are. The signal state is not inherited: whatever mask the calling thread
  // has and whatever signals this process ignores, the child starts with an empty mask and the
  // default dispositions, as a program started from a shell would.
  posix_spawnattr_t attrs;
  posix_spawnattr_init(&attrs);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attrs, &none);
  posix_spawnattr_setsigdefault(&attrs, &all);
  posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attrs, argv.data(), environ);
  posix_spawnattr_destroy(&attrs);
  if (rc != 0) return fail(os_error_text(rc));

  int status = 0;
  for (;;) {
    const pid_t w = waitpid(pid, &status, 0);
    if (w == pid) break;
    if (w < 0 && errno == EINTR) continue;
    return fail(os_error_text(errno));
  }
  exit_status out;
  if (WIFSIGNALED(status)) {
    out.signalled = true;
    out.signal = WTERMSIG(status);
  } else {
    out.code = WEXITSTATUS(status);
  }
  return out;
}

}  // namespace support
