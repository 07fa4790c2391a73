// The machine's processes from /proc.
#include "support/processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>

namespace support {
namespace {

// The first line of /proc/<pid>/stat, or nothing when the process has gone.
std::string read_stat(const std::string& pid) {
  const std::string path = "/proc/" + pid + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::vector<process_info> processes() {
  std::vector<process_info> found;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_stat(pid);
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so it ends at the last ')'.
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    process_info p;
    p.pid = static_cast<pid_t>(std::atoi(pid.c_str()));
    p.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    rest >> p.state >> p.parent >> p.group;
    found.push_back(std::move(p));
  }
  ::closedir(dir);
  return found;
}

std::vector<process_info> descendants(pid_t ancestor) {
  const std::vector<process_info> all = processes();
  std::map<pid_t, pid_t> parent_of;
  for (const auto& p : all) parent_of[p.pid] = p.parent;
  std::vector<process_info> below;
  for (const auto& p : all) {
    if (p.state == 'Z' || p.pid == ancestor) continue;
    // Up the chain of parents; a chain ends at init (1) or at a process that has gone meanwhile.
    for (pid_t up = p.parent, steps = 0; up > 1 && steps < 64; ++steps) {
      if (up == ancestor) {
        below.push_back(p);
        break;
      }
      const auto it = parent_of.find(up);
      if (it == parent_of.end()) break;
      up = it->second;
    }
  }
  return below;
}

}  // namespace support
