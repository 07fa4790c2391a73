// What libs/support's tests share: folders of their own that go when the test program ends, a
// file's text, and whether a process still runs.
#pragma once

#include <stdlib.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace support_test {

// A new folder below the test's temporary directory, named after `tag`, removed when the test
// program ends.
inline std::string temp_dir(const std::string& tag) {
  static std::vector<std::string> made;
  static const bool removed_at_exit = std::atexit([] {
                                        std::error_code ignored;
                                        for (const auto& dir : made)
                                          std::filesystem::remove_all(dir, ignored);
                                      }) == 0;
  (void)removed_at_exit;
  std::string dir = ::testing::TempDir() + tag + "-XXXXXX";
  EXPECT_NE(::mkdtemp(dir.data()), nullptr);
  made.push_back(dir);
  return dir;
}

// The whole content of the file at `path`; "" when it cannot be read.
inline std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// True while `pid` exists and has not ended (a zombie has ended).
inline bool alive(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

}  // namespace support_test
