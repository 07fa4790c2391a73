// What this process owns until it ends: the children that lead process groups of their own and the
// files made for a while (lock files, new files beside a target). One list for all of them, so that
// the way out (end_children_and_files) ends the children before it removes the files they write.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace support::detail {

struct owned {
  std::mutex mutex;
  // Set by the way out: nothing is started or put in place afterwards.
  bool ending = false;
  // Listed until collected, and collected only under the mutex: a pid listed here always names our
  // child, never a reused pid.
  std::vector<pid_t> children;
  std::vector<std::string> files;
};

// Never destroyed: the way out may run while another thread still uses it.
owned& owned_by_process();

}  // namespace support::detail
