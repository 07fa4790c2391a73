// rename_no_replace: what exists at the target is never replaced.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/files.hpp"

namespace {

// mkdtemp replaces the six X characters inside the string's own buffer, so the returned name is
// the directory it has just made.
std::string temp_dir() {
  std::string dir = ::testing::TempDir() + "files-XXXXXX";
  EXPECT_NE(::mkdtemp(dir.data()), nullptr);
  return dir;
}

// The stream is a temporary: it is flushed and closed when the statement ends, so a rename or read
// that follows finds the whole text.
void write(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(rename_no_replace, moves_into_a_free_name_and_never_over_an_existing_one) {
  const std::string dir = temp_dir();
  write(dir + "/new", "new");
  ASSERT_TRUE(support::rename_no_replace(dir + "/new", dir + "/target"));
  EXPECT_EQ(read(dir + "/target"), "new");
  EXPECT_NE(::access((dir + "/new").c_str(), F_OK), 0);

  // Something there already: a file, or a link to one; both stay as they were.
  write(dir + "/other", "other");
  ASSERT_EQ(::symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
  for (const char* name : {"/target", "/link"}) {
    // A plain rename would replace the link itself, so the second round shows that the name counts
    // as taken whatever it is. The source has to survive the first refusal, because the second
    // round moves it again.
    const auto moved = support::rename_no_replace(dir + "/other", dir + name);
    ASSERT_FALSE(moved) << name;
    EXPECT_EQ(moved.error().code.value(), EEXIST) << name;
    EXPECT_EQ(read(dir + "/other"), "other");
  }
  EXPECT_EQ(read(dir + "/target"), "new");
  EXPECT_FALSE(support::rename_no_replace(dir + "/missing", dir + "/free"));
  std::filesystem::remove_all(dir);
}

}  // namespace
