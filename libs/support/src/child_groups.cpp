// Children in process groups of their own, listed in the process's list of what it owns.
#include "support/child_groups.hpp"

#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "owned.hpp"

namespace support {

result<pid_t> start_in_group(const std::string& program, const std::vector<std::string>& args,
                             spawn_options options) {
  options.own_process_group = true;
  auto& o = detail::owned_by_process();
  std::lock_guard lock(o.mutex);
  if (o.ending) return fail_system(ECANCELED);
  result<pid_t> pid = spawn(program, args, options);
  if (pid) o.children.push_back(*pid);
  return pid;
}

result<exit_status> finish_in_group(pid_t pid, const std::function<bool()>& keep_going, int check_ms) {
  // Waited for without collecting: until then the pid stays ours, and its group can be killed.
  result<void> ended;
  if (!keep_going) {
    ended = wait_ended(pid);
  } else {
    for (;;) {
      const result<bool> done = wait_ended_for(pid, check_ms);
      if (!done) {
        ended = tl::unexpected(done.error());
        break;
      }
      if (*done) break;
      if (!keep_going()) ::kill(-pid, SIGKILL);
    }
  }
  auto& o = detail::owned_by_process();
  std::lock_guard lock(o.mutex);
  // The way out has collected it (and may have done so before our wait failed for that reason).
  if (o.ending) return fail_system(ECANCELED);
  std::erase(o.children, pid);
  if (!ended) return tl::unexpected(ended.error());
  return reap(pid);
}

result<exit_status> run_in_group(const std::string& program, const std::vector<std::string>& args,
                                 const spawn_options& options, const std::function<bool()>& keep_going) {
  const result<pid_t> pid = start_in_group(program, args, options);
  if (!pid) return tl::unexpected(pid.error());
  return finish_in_group(*pid, keep_going);
}

}  // namespace support
