// The machine's processes as Linux's /proc shows them (Linux only).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

// A process: its command name (cut to 15 characters by the kernel), state letter ('Z': ended, not
// yet reaped), parent and process group.
struct process_info {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  char state = '?';
  std::string name;
};

// Every process of the machine that /proc shows now.
[[nodiscard]] std::vector<process_info> processes();

// The processes below `ancestor` (children, their children and so on) that are still running.
[[nodiscard]] std::vector<process_info> descendants(pid_t ancestor);

}  // namespace support
