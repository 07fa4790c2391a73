// Website data directories: private to the user, and an earlier version's taken over once.
#include "common/data_dirs.hpp"

#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/core.hpp"

namespace webshell::detail {
namespace {

bool is_real_directory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A name that stands for one directory entry and nothing else.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

int tighten(const char* path, const struct stat* st, int type, struct FTW*) {
  mode_t wanted = 0;
  if (type == FTW_D || type == FTW_DP) {
    wanted = 0700;
  } else if (type == FTW_F) {
    wanted = 0600;
  } else {
    return 0;  // links, and what cannot be read
  }
  if ((st->st_mode & 07777) != wanted && ::chmod(path, wanted) != 0) {
    say(std::string("cannot keep ") + path + " private: " + std::strerror(errno));
  }
  return 0;
}

}  // namespace

void keep_private(const std::string& dir) {
  // Each missing directory on the way is made for the user alone.
  for (std::size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
    ::mkdir(dir.substr(0, slash).c_str(), 0700);
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    say("cannot make " + dir + ": " + std::strerror(errno));
    return;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // A directory this program made, or tightened at an earlier start, is 0700, and what the engine
  // wrote in it since is 0600 (it runs with umask 077): the walk is for a tree an earlier version
  // left open, not for every start, whose cache may hold thousands of files and would make every
  // start pay for the walk (bench/README.md has the figures). The directory itself comes last, so a
  // walk cut short is done again at the next start.
  if ((st.st_mode & 07777) == 0700) return;
  ::nftw(dir.c_str(), tighten, 16, FTW_PHYS | FTW_DEPTH);
}

bool adopt_earlier(const std::string& parent, const std::string& wanted, std::span<const std::string> earlier,
                   std::span<const std::string_view> layout) {
  const std::string target = parent + "/" + wanted;
  if (exists(target)) return false;
  for (const auto& name : earlier) {
    if (!plain_name(name) || name == wanted) continue;
    const std::string source = parent + "/" + name;
    if (!is_real_directory(source)) continue;
    bool engine_data = false;
    for (const auto entry : layout) engine_data = engine_data || exists(source + "/" + std::string(entry));
    if (!engine_data) continue;
    if (::rename(source.c_str(), target.c_str()) != 0) {
      say("cannot move " + source + " to " + target + ": " + std::strerror(errno));
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace webshell::detail
