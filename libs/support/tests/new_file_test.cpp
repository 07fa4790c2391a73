// New files beside a target: their names, their modes, putting them in place with and without
// replacing, and removing them.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/new_file.hpp"
#include "test_files.hpp"

namespace {

using support_test::temp_dir;

using existing = support::new_file_beside::existing;

// A missing file reads as an empty string, so callers that care about presence check it
// separately.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// lstat does not follow links, so a link is found by its own name, as the check on the kept link
// needs.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(new_file_beside, is_hidden_beside_the_target_owner_only_and_new) {
  const std::string dir = temp_dir("new-file");
  auto a = support::new_file_beside::create(dir + "/KOVA.dmg", "part");
  // Both files are for the same target and tag and exist at once, so only the last part of their
  // names can keep them apart.
  auto b = support::new_file_beside::create(dir + "/KOVA.dmg", "part");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path(), b->path());
  // The name is a dot, the target's name, the tag and six more characters, as in
  // ".KOVA.dmg.part.abcdef".
  const std::string prefix = dir + "/.KOVA.dmg.part.";
  // rfind with position 0 can match only at the start, which makes this a test for the prefix.
  ASSERT_EQ(a->path().rfind(prefix, 0), 0u) << a->path();
  EXPECT_EQ(a->path().size(), prefix.size() + 6);
  struct stat st {};
  ASSERT_EQ(::fstat(a->fd(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(::fcntl(a->fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_TRUE(a->still_ours());
  // Renamed away by someone: the name no longer leads to our file.
  ASSERT_EQ(::rename(b->path().c_str(), (dir + "/moved").c_str()), 0);
  std::ofstream(b->path()) << "planted";
  // A file with the right name exists again, so checking for the name alone would pass. The answer
  // has to come from comparing that file with the open one.
  EXPECT_FALSE(b->still_ours());
}

TEST(new_file_beside, a_mode_other_than_owner_only_is_given_with_the_umask) {
  const std::string dir = temp_dir("new-file");
  // The umask belongs to the whole process. It is put back before the first assertion, which could
  // otherwise leave the test early with the changed mask.
  const mode_t old = ::umask(022);
  auto f = support::new_file_beside::create(dir + "/file", "new", 0666);
  ::umask(old);
  ASSERT_TRUE(f);
  struct stat st {};
  ASSERT_EQ(::fstat(f->fd(), &st), 0);
  // 0666 without the bits of 022 leaves 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(new_file_beside, takes_the_targets_place_or_goes_without_a_trace) {
  struct row {
    const char* name;
    bool target_there;
    existing how;
    // When false, the new file is left to its destructor, which has to remove it and leave the
    // target alone.
    bool commit;
    bool placed;
    std::string target_after;
  };
  const row rows[] = {
      {"replace, nothing there", false, existing::replace, true, true, "new"},
      {"replace an older file", true, existing::replace, true, true, "new"},
      {"keep, nothing there", false, existing::keep, true, true, "new"},
      {"keep an older file", true, existing::keep, true, false, "old"},
      {"discarded", true, existing::replace, false, false, "old"},
  };
  for (const row& r : rows) {
    const std::string dir = temp_dir("new-file");
    const std::string target = dir + "/answers.json";
    if (r.target_there) std::ofstream(target) << "old";
    // Kept outside the block, because the path is checked after the object that owns the file has
    // gone.
    std::string path;
    {
      auto f = support::new_file_beside::create(target, "new");
      ASSERT_TRUE(f) << r.name;
      path = f->path();
      ASSERT_TRUE(f->write_all("ne"));
      // Two writes must add up: "ne" and "w" give the "new" that the table expects.
      ASSERT_TRUE(f->write_all("w"));
      if (r.commit) {
        const auto done = f->commit(r.how);
        EXPECT_EQ(done.has_value(), r.placed) << r.name;
        if (!r.placed) {
          EXPECT_EQ(done.error().code.value(), EEXIST) << r.name;
        } else {
          EXPECT_FALSE(f->commit()) << r.name << ": committed twice";
        }
      }
    }
    EXPECT_EQ(r.target_there || r.placed ? read(target) : "", r.target_after) << r.name;
    // This holds for every row: a placed file has moved to the target's name, while a refused or
    // discarded one is removed with its object.
    EXPECT_FALSE(exists(path)) << r.name << ": the new file stayed beside the target";
  }
}

TEST(new_file_beside, a_bare_name_goes_into_the_working_directory) {
  const std::string dir = temp_dir("new-file");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  auto f = support::new_file_beside::create("file", "part");
  ASSERT_TRUE(f);
  // The path stays relative to the working directory, so the commit has to come before the change
  // back to the old one.
  EXPECT_EQ(f->path().rfind(".file.part.", 0), 0u) << f->path();
  ASSERT_TRUE(f->write_all("x"));
  EXPECT_TRUE(f->commit());
  EXPECT_EQ(read(dir + "/file"), "x");
  ASSERT_EQ(::chdir(old), 0);
  // A trailing slash leaves no file name to build the hidden name from.
  EXPECT_FALSE(support::new_file_beside::create(dir + "/", "part")) << "a directory is no target";
  EXPECT_FALSE(support::new_file_beside::create(dir + "/missing/file", "part"));
}

TEST(remove_abandoned_beside, removes_only_the_files_of_that_target_and_tag) {
  const std::string dir = temp_dir("new-file");
  // The last part may have any length, so ".x" matches as well. ".KOVA.dmg.partial" begins with
  // the same letters but has no dot after the tag, so it belongs to no new file.
  for (const char* name : {".KOVA.dmg.part.abcdef", ".KOVA.dmg.part.x", ".KOVA.dmg.new.abcdef",
                           ".other.part.abcdef", "KOVA.dmg", ".KOVA.dmg.partial"}) {
    std::ofstream(dir + "/" + name) << "";
  }
  // The directory and the link below have matching names but are not regular files, so they must
  // stay.
  ASSERT_EQ(::mkdir((dir + "/.KOVA.dmg.part.dir").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir + "/KOVA.dmg").c_str(), (dir + "/.KOVA.dmg.part.link").c_str()), 0);
  support::remove_abandoned_beside(dir + "/KOVA.dmg", "part");
  for (const char* gone : {".KOVA.dmg.part.abcdef", ".KOVA.dmg.part.x"})
    EXPECT_FALSE(exists(dir + "/" + gone)) << gone;
  for (const char* kept : {".KOVA.dmg.new.abcdef", ".other.part.abcdef", "KOVA.dmg", ".KOVA.dmg.partial",
                           ".KOVA.dmg.part.dir", ".KOVA.dmg.part.link"}) {
    EXPECT_TRUE(exists(dir + "/" + kept)) << kept;
  }
}

}  // namespace
