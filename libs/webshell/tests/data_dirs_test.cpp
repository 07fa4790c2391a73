// Website data directories: for the user alone, and an earlier version's taken over only from the
// exact names it used and only when the engine's data is there.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/data_dirs.hpp"

namespace {

namespace fs = std::filesystem;

// Checks on real temporary trees which permissions keep_private leaves behind and when
// adopt_earlier moves an old directory. The permission test and every table case build their own
// tree under a temp_dir, call the function once or more, then read the result back through mode_of
// or fs::exists. temp_dir removes its tree at the end of its scope, so no case sees what another
// left.
struct temp_dir {
  std::string path = [] {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string, and p holds the real name afterwards.
    std::string p = ::testing::TempDir() + "data-dirs-XXXXXX";
    EXPECT_NE(::mkdtemp(p.data()), nullptr);
    return p;
  }();
  ~temp_dir() {
    // With an error_code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

unsigned mode_of(const std::string& path) {
  struct stat st {};
  // lstat describes a symbolic link itself, not its target.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  // The mask drops the file type but keeps setuid, setgid and sticky, so a stray special bit fails
  // the comparison too.
  return st.st_mode & 07777;
}

TEST(keep_private, directories_0700_and_files_0600_without_following_links) {
  temp_dir t;
  const std::string data = t.path + "/share/app.example";
  fs::create_directories(data + "/storage/deep");
  std::ofstream(data + "/cookies.sqlite") << "c";
  std::ofstream(data + "/storage/deep/db") << "d";
  std::ofstream(t.path + "/outside") << "o";
  // Set explicitly, since the modes at creation depend on the umask of whoever runs the test.
  for (const auto& p : {data, data + "/storage", data + "/storage/deep"}) ::chmod(p.c_str(), 0755);
  for (const auto& p : {data + "/cookies.sqlite", data + "/storage/deep/db", t.path + "/outside"}) {
    ::chmod(p.c_str(), 0644);
  }
  fs::create_symlink(t.path + "/outside", data + "/link");

  webshell::detail::keep_private(data);
  for (const auto& p : {data, data + "/storage", data + "/storage/deep"}) EXPECT_EQ(mode_of(p), 0700u) << p;
  for (const auto& p : {data + "/cookies.sqlite", data + "/storage/deep/db"})
    EXPECT_EQ(mode_of(p), 0600u) << p;
  EXPECT_EQ(mode_of(t.path + "/outside"), 0644u) << "a link's target is not the shell's to change";

  // A first start: the directory and the missing ones above it are made for the user alone.
  const std::string fresh = t.path + "/new/cache/app.example";
  webshell::detail::keep_private(fresh);
  EXPECT_EQ(mode_of(fresh), 0700u);
  EXPECT_EQ(mode_of(t.path + "/new"), 0700u);
}

TEST(adopt_earlier, only_an_exact_name_holding_the_engines_data_is_moved_once) {
  const std::vector<std::string> earlier = {"kova-desktop"};
  // One of these entries is enough: the first case has only storage and is moved.
  const std::string_view layout[] = {"storage", "cookies.sqlite"};
  struct adopt_case {
    const char* what;
    // Created in order, so a directory comes before its contents; the first entry is the one
    // looked for afterwards.
    std::vector<std::string> make;  // below the parent, "dir/" for a directory
    bool moved;
  };
  const adopt_case cases[] = {
      {"an earlier version's data", {"kova-desktop/", "kova-desktop/storage/"}, true},
      {"a directory of that name that is not the engine's",
       {"kova-desktop/", "kova-desktop/notes.txt"},
       false},
      {"a file of that name", {"kova-desktop"}, false},
      {"a directory named like a link the program was started through", {"kova/", "kova/storage/"}, false},
      {"the data under the identifier is there already",
       {"kova-desktop/", "kova-desktop/cookies.sqlite", "app.example/"},
       false},
  };
  for (const auto& c : cases) {
    temp_dir t;
    for (const auto& m : c.make) {
      if (m.back() == '/') {
        fs::create_directories(t.path + "/" + m);
      } else {
        std::ofstream(t.path + "/" + m) << "x";
      }
    }
    EXPECT_EQ(webshell::detail::adopt_earlier(t.path, "app.example", earlier, layout), c.moved) << c.what;
    // The old name is gone exactly when the move was reported; a refusal must leave it in place.
    EXPECT_EQ(fs::exists(t.path + "/" + c.make.front()), !c.moved) << c.what;
  }
  // A symbolic link named like the earlier directory is not one.
  temp_dir t;
  // The target does hold storage, so only the link itself can be the reason for the refusal.
  fs::create_directories(t.path + "/elsewhere/storage");
  fs::create_directory_symlink(t.path + "/elsewhere", t.path + "/kova-desktop");
  EXPECT_FALSE(webshell::detail::adopt_earlier(t.path, "app.example", earlier, layout));
}

}  // namespace
