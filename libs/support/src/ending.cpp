// The list of what the process owns, and the way out.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "owned.hpp"
#include "support/ending.hpp"

namespace support {

detail::owned& detail::owned_by_process() {
  static auto* const o = new owned();
  return *o;
}

void end_children_and_files() noexcept {
  auto& o = detail::owned_by_process();
  std::lock_guard lock(o.mutex);
  // Set under the mutex, which stays held to the end: start_in_group() and commit() of a listed
  // file then fail with ECANCELED.
  o.ending = true;
  // Every group is killed before the first wait, so no child runs on while another is collected.
  for (const pid_t pid : o.children) ::kill(-pid, SIGKILL);
  for (const pid_t pid : o.children) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  o.children.clear();
  for (const std::string& path : o.files) ::unlink(path.c_str());
  o.files.clear();
}

}  // namespace support
