// Child processes through fork and execve, and waitid / waitpid.
//
// fork rather than posix_spawn because posix_spawn cannot give the child a file-size limit. Between
// fork and execve the child only makes async-signal-safe calls: the parent may have other threads.
#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace support {
namespace {

// The child's part: set up what `options` ask for, then become `program`. On failure the errno
// value goes through `report` (close-on-exec, so the parent reads nothing when execve succeeds).
[[noreturn]] void become(const char* program, char* const* argv, const spawn_options& options, int report) {
  if (options.own_process_group) ::setpgid(0, 0);
  if (options.keep_fd >= 0) {
    const int flags = ::fcntl(options.keep_fd, F_GETFD);
    if (flags >= 0) ::fcntl(options.keep_fd, F_SETFD, flags & ~FD_CLOEXEC);
  }
  // The signal state is not inherited: whatever mask the forking thread has and whatever signals
  // this process ignores or handles, the child starts as a program started from a shell would.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &fallback, nullptr);  // fails harmlessly for KILL, STOP
  if (options.max_file_bytes != 0) {
    const rlimit limit{static_cast<rlim_t>(options.max_file_bytes), static_cast<rlim_t>(options.max_file_bytes)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  ::execve(program, argv, environ);
  const int e = errno;
  [[maybe_unused]] const ssize_t n = ::write(report, &e, sizeof e);
  ::_exit(127);
}

}  // namespace

std::string os_error_text(int n) {
  // strerror_r has two incompatible prototypes; std::strerror is thread-safe in glibc for
  // valid numbers, which are the only ones that reach this (they come from the C library).
  return std::string(std::strerror(n)) + " (os error " + std::to_string(n) + ")";
}

result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args, const spawn_options& options) {
  // Everything the child needs is allocated before fork.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Close-on-exec from the start where the system can: a program that another thread starts
  // meanwhile must not keep the write end open, or the read below would wait for that program.
  int report[2];
#if defined(__linux__)
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(os_error_text(errno));
#else
  if (::pipe(report) != 0) return fail(os_error_text(errno));
  for (const int fd : report) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif

  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(os_error_text(e));
  }
  if (pid == 0) {
    ::close(report[0]);
    become(program.c_str(), argv.data(), options, report[1]);
  }
  ::close(report[1]);

  // Nothing to read once execve succeeded (the pipe closed with it); an errno value otherwise.
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    (void)reap(pid);
    return fail(os_error_text(exec_error));
  }
  return pid;
}

result<void> wait_ended(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) return {};
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

result<exit_status> reap(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, 0);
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

result<exit_status> run_and_wait(const std::string& program, const std::vector<std::string>& args) {
  const result<pid_t> pid = spawn(program, args);
  if (!pid) return tl::unexpected(pid.error());
  return reap(*pid);
}

}  // namespace support
