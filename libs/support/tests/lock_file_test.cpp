// Lock files and claims within the process: who gets the lock, what is refused, and that the file
// goes with the lock.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/lock_file.hpp"
#include "test_files.hpp"

namespace {

using support_test::temp_dir;

// lstat looks at the name itself, so a symbolic link counts as existing even when it leads
// nowhere.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(lock_file, taken_when_free_refused_while_held_and_removed_with_the_lock) {
  const std::string dir = temp_dir("lock");
  const std::string path = dir + "/.lock";
  {
    // The lock lives only in this inner block. Its destructor runs at the closing brace, and the
    // checks after the block depend on that.
    auto lock = support::lock_file::acquire(path);
    ASSERT_TRUE(lock) << lock.error().message;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Close-on-exec keeps the descriptor out of programs the process starts. An inherited copy
    // would share the same open file and could hold the lock after its owner is done.
    EXPECT_EQ(::fcntl(lock->fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    // A second lock of this process is another open file: refused as well.
    const auto second = support::lock_file::acquire(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code.value(), EWOULDBLOCK);
  }
  EXPECT_FALSE(exists(path)) << "the lock file outlived its lock";
  // The path can be locked again after a release. This lock is a temporary and ends with the
  // statement.
  EXPECT_TRUE(support::lock_file::acquire(path));
}

// Two leftovers that look alike on disk are told apart by the flock alone: the first file has no
// lock on it, the second is locked through another descriptor.
TEST(lock_file, a_file_left_unlocked_is_taken_over_and_a_held_one_refused) {
  const std::string dir = temp_dir("lock");
  const std::string path = dir + "/.lock";
  std::ofstream(path) << "";
  ::chmod(path.c_str(), 0600);
  // The acquired lock is dropped at the end of the statement and its file goes with it, which is
  // why the file is written anew for the second half.
  EXPECT_TRUE(support::lock_file::acquire(path)) << "a holder that died left only the file";

  // Held through another open file, as by a child that inherited it.
  std::ofstream(path) << "";
  const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // flock ties the lock to this open file and not to the process, so it stands in for a foreign
  // holder although the same process owns it. A read-only descriptor is enough for flock.
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  const auto refused = support::lock_file::acquire(path);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code.value(), EWOULDBLOCK);
  EXPECT_TRUE(exists(path)) << "a refused lock must not remove the holder's file";
  ::close(other);
}

TEST(lock_file, no_lock_where_none_can_be_had) {
  const std::string dir = temp_dir("lock");
  std::ofstream(dir + "/elsewhere") << "kept";
  ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), (dir + "/link").c_str()), 0);
  // The link's target is never created. An open that followed the link and was allowed to create
  // files would make it, and the last check of this test would find it.
  ASSERT_EQ(::symlink((dir + "/nothing").c_str(), (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(::mkdir((dir + "/directory").c_str(), 0700), 0);
  struct row {
    std::string path;
    int error;
  };
  // Each row expects its own error, so a refusal for the wrong reason fails too: links give ELOOP,
  // a directory EISDIR, an absent parent directory ENOENT.
  const row rows[] = {
      {dir + "/link", ELOOP},
      {dir + "/dangling", ELOOP},
      {dir + "/directory", EISDIR},
      {dir + "/missing/.lock", ENOENT},
  };
  for (const row& r : rows) {
    const auto lock = support::lock_file::acquire(r.path);
    ASSERT_FALSE(lock) << r.path;
    EXPECT_EQ(lock.error().code.value(), r.error) << r.path << ": " << lock.error().message;
  }
  EXPECT_FALSE(exists(dir + "/nothing")) << "a link was followed";
}

TEST(lock_file, someone_elses_file_is_refused_without_locking_it) {
  // Giving a file away with chown takes root, so the test is skipped for an ordinary user.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a file to another user";
  const std::string dir = temp_dir("lock");
  const std::string path = dir + "/.lock";
  std::ofstream(path) << "";
  // The file now belongs to a user other than the effective one, 0. Nobody has locked it, so the
  // expected EPERM can only come from its ownership.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  const auto lock = support::lock_file::acquire(path);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().code.value(), EPERM);
  EXPECT_TRUE(exists(path));
}

TEST(process_claim, one_holder_per_name_until_released) {
  auto first = support::process_claim::take("kova-test-claim");
  ASSERT_TRUE(first);
  EXPECT_FALSE(support::process_claim::take("kova-test-claim"));
  // The claim under the other name is a temporary and is given up at the end of the statement.
  EXPECT_TRUE(support::process_claim::take("kova-test-other")) << "names are independent";
  {
    // From here the claim belongs to the inner object, and the end of the block releases it. The
    // outer one lives on, so the final take succeeds only if a moved-from object keeps nothing.
    support::process_claim moved = std::move(*first);
    EXPECT_FALSE(support::process_claim::take("kova-test-claim")) << "a moved claim still holds";
    first->release();  // the moved-from object holds nothing to give up
    EXPECT_FALSE(support::process_claim::take("kova-test-claim"));
  }
  EXPECT_TRUE(support::process_claim::take("kova-test-claim"));
}

}  // namespace
