// Children in process groups of their own: exit statuses, the group killed when the caller says
// so, and the way out, which ends every group and removes the files the process keeps.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_groups.hpp"
#include "support/ending.hpp"
#include "support/lock_file.hpp"
#include "support/new_file.hpp"
#include "test_files.hpp"

namespace {

using support_test::alive;
using support_test::read_text;

// Starts `sh -c script out` and waits until the script has written its line to `out`.
std::string line_written(const std::string& out) {
  std::string line;
  while ((line = read_text(out)).empty()) ::usleep(10000);
  return line;
}

TEST(run_in_group, reports_how_the_child_ended) {
  struct row {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    bool started;
    int code;
    int signal;
  };
  const row rows[] = {
      {"success", "/bin/sh", {"-c", "exit 0"}, true, 0, 0},
      {"exit code", "/bin/sh", {"-c", "exit 3"}, true, 3, 0},
      {"signal", "/bin/sh", {"-c", "kill -9 $$"}, true, 0, SIGKILL},
      {"missing program", "/nonexistent/kova/program", {}, false, 0, 0},
  };
  for (const row& r : rows) {
    const auto status = support::run_in_group(r.program, r.args);
    ASSERT_EQ(status.has_value(), r.started) << r.name;
    if (!r.started) {
      EXPECT_EQ(status.error().message, "No such file or directory (os error 2)") << r.name;
      continue;
    }
    EXPECT_EQ(status->signalled, r.signal != 0) << r.name;
    EXPECT_EQ(status->signalled ? status->signal : status->code, r.signal != 0 ? r.signal : r.code) << r.name;
  }
}

TEST(run_in_group, a_child_that_must_not_go_on_is_ended_with_its_group) {
  // The child leads its group and starts a grandchild; the caller says stop once both run.
  // Named for this process, and removed after: test runs side by side never share it.
  const std::string out = testing::TempDir() + "kova_child_group." + std::to_string(::getpid()) + ".txt";
  std::remove(out.c_str());
  const auto pid = support::start_in_group(
      "/bin/sh",
      {"-c", "sleep 600 & echo $(ps -o pgid= -p $$) $! > \"$0.new\"; mv \"$0.new\" \"$0\"; wait", out});
  ASSERT_TRUE(pid.has_value()) << pid.error().message;
  EXPECT_EQ(::getpgid(*pid), *pid);
  int asked = 0;
  const auto status = support::finish_in_group(
      *pid, [&] { return ++asked < 2 || read_text(out).empty(); }, 10);
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_TRUE(status->signalled);
  EXPECT_EQ(status->signal, SIGKILL);
  std::istringstream fields(line_written(out));
  pid_t group = 0, grandchild = 0;
  fields >> group >> grandchild;
  EXPECT_EQ(group, *pid);
  while (alive(grandchild)) ::usleep(10000);
  std::remove(out.c_str());
}

// The way out cannot be undone, so it is played in a child process of the test (a death test).
TEST(end_children_and_files, ends_every_group_removes_the_files_and_starts_nothing_afterwards) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = testing::TempDir() + "kova_ending." + std::to_string(::getpid());
  ::mkdir(dir.c_str(), 0700);
  const auto play = [&] {
    const auto check = [](bool ok, const char* what) {
      if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::_Exit(1);
      }
    };
    const std::string out = dir + "/grandchild";
    std::remove(out.c_str());
    const auto pid = support::start_in_group("/bin/sh", {"-c", "sleep 600 & echo $! > \"$0\"; wait", out});
    check(pid.has_value(), "start");
    // Another thread waits for the child, as an installation would.
    auto waited = std::async(std::launch::async, [&] { return support::finish_in_group(*pid); });
    auto lock = support::lock_file::acquire(dir + "/.lock");
    auto file = support::new_file_beside::create(dir + "/target", "part");
    auto own = support::new_file_beside::create(dir + "/settings", "new", 0600,
                                                support::new_file_beside::at_way_out::leave);
    check(lock.has_value() && file.has_value() && own.has_value(), "lock and files");
    const pid_t grandchild = static_cast<pid_t>(std::atoi(line_written(out).c_str()));

    support::end_children_and_files();
    check(waited.wait_for(std::chrono::seconds(60)) == std::future_status::ready,
          "the waiting thread returns");
    const auto finished = waited.get();
    check(!finished && finished.error().code.value() == ECANCELED, "the waiting thread is told ECANCELED");
    check(::kill(*pid, 0) != 0, "the child is collected");
    for (int i = 0; i < 500 && alive(grandchild); ++i) ::usleep(10000);
    check(!alive(grandchild), "the grandchild ended with the group");
    check(::access((dir + "/.lock").c_str(), F_OK) != 0, "the lock file is removed");
    check(::access(file->path().c_str(), F_OK) != 0, "the new file is removed");
    const auto placed = file->commit();
    check(!placed && placed.error().code.value() == ECANCELED, "nothing is put in place");
    check(::access((dir + "/target").c_str(), F_OK) != 0, "the target stays absent");
    const auto later = support::start_in_group("/bin/true", {});
    check(!later && later.error().code.value() == ECANCELED, "no child starts");
    check(!support::new_file_beside::create(dir + "/target", "part"), "no new file is made");
    // A file the process writes itself is its own to finish.
    check(own->write_all("kept") && own->commit(), "a file left to its owner is put in place");
    check(::access((dir + "/settings").c_str(), F_OK) == 0, "the file left to its owner is there");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::_Exit(0);
  };
  EXPECT_EXIT(play(), testing::ExitedWithCode(0), "");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
