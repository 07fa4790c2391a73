// Child processes through posix_spawn, and waitid / waitpid.
//
// posix_spawn, not fork: the shell's process is large and has many threads, and a fork would mark
// all of its memory copy-on-write for the moment until the child's exec (every page the shell
// writes afterwards, on its way out too, then takes a fault).
#include "support/process.hpp"

#include "support/env.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace support {

std::string os_error_text(int n) {
  // strerror_r has two incompatible prototypes; std::strerror is thread-safe in glibc for
  // valid numbers, which are the only ones that reach this (they come from the C library).
  return std::string(std::strerror(n)) + " (os error " + std::to_string(n) + ")";
}

result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args,
                    const spawn_options& options) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The signal state is not inherited: whatever mask the spawning thread has and whatever signals
  // this process ignores or handles, the child starts as a program started from a shell would.
  posix_spawnattr_t attrs;
  posix_spawnattr_init(&attrs);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attrs, &none);
  posix_spawnattr_setsigdefault(&attrs, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attrs, 0);
  }
  posix_spawnattr_setflags(&attrs, flags);
  // A descriptor duplicated onto itself loses its close-on-exec flag in the child only.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.keep_fd >= 0) {
#ifdef __APPLE__
    // Darwin's dup2 action onto the same descriptor leaves close-on-exec set; its own action for
    // "keep this descriptor open in the child" is addinherit_np.
    posix_spawn_file_actions_addinherit_np(&actions, options.keep_fd);
#else
    // glibc clears close-on-exec when a dup2 action names the same descriptor twice.
    posix_spawn_file_actions_adddup2(&actions, options.keep_fd, options.keep_fd);
#endif
  }

  // The child gets the environment without what this process set for itself alone.
  std::vector<std::string> own_env;
  std::vector<char*> envp;
  if (environment_changed_for_this_process()) {
    own_env = environment_for_children();
    for (auto& e : own_env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  pid_t pid = -1;
  const int rc =
      posix_spawn(&pid, program.c_str(), &actions, &attrs, argv.data(), envp.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attrs);
  if (rc != 0) return fail_system(rc);
  return pid;
}

result<void> wait_ended(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) return {};
    if (errno != EINTR) return fail_system(errno);
  }
}

result<bool> wait_ended_for(pid_t pid, int milliseconds) {
  // Polled in short steps: portable, and only used while a download runs.
  constexpr int k_step_ms = 20;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0) {
      if (errno == EINTR) continue;
      return fail_system(errno);
    }
    if (info.si_pid == pid) return true;
    if (milliseconds <= 0) return false;
    const int step = milliseconds < k_step_ms ? milliseconds : k_step_ms;
    ::usleep(static_cast<useconds_t>(step) * 1000u);
    milliseconds -= step;
  }
}

result<exit_status> reap(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, 0);
    if (w == pid) break;
    if (w < 0 && errno == EINTR) continue;
    return fail_system(errno);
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

result<exit_status> run_and_wait(const std::string& program, const std::vector<std::string>& args) {
  const result<pid_t> pid = spawn(program, args);
  if (!pid) return tl::unexpected(pid.error());
  return reap(*pid);
}

}  // namespace support
