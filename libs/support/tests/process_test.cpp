// Child processes: exit codes, signals, arguments passed unsplit, and programs that cannot start.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/process.hpp"
#include "test_files.hpp"

namespace {

using support_test::alive;
using support_test::read_text;

TEST(run_and_wait, reports_exit_codes_and_signals) {
  auto ok = support::run_and_wait("/bin/sh", {"-c", "exit 0"});
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(ok->success());

  auto three = support::run_and_wait("/bin/sh", {"-c", "exit 3"});
  ASSERT_TRUE(three.has_value());
  EXPECT_FALSE(three->success());
  EXPECT_EQ(three->code, 3);

  auto killed = support::run_and_wait("/bin/sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed.has_value());
  EXPECT_TRUE(killed->signalled);
  EXPECT_EQ(killed->signal, 9);
  EXPECT_FALSE(killed->success());
}

TEST(run_and_wait, arguments_reach_the_child_unsplit_and_unexpanded) {
  // Named for this process, and removed after: test runs side by side never share it.
  const std::string out = testing::TempDir() + "kova_args." + std::to_string(::getpid()) + ".txt";
  // $1 .. are printed one per line; a shell would split or expand these if it saw them.
  const std::vector<std::string> args = {"-c",
                                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0\"",
                                         out,
                                         "two words",
                                         "$(touch /tmp/x)",
                                         "a;b",
                                         "*"};
  auto r = support::run_and_wait("/bin/sh", args);
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->success());
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "two words\n$(touch /tmp/x)\na;b\n*\n");
  std::remove(out.c_str());
}

TEST(run_and_wait, child_starts_with_default_signal_state) {
  // The caller ignores SIGTERM and blocks SIGUSR1; the child must see neither.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGTERM, &ignore, &previous);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  auto r = support::run_and_wait("/bin/sh", {"-c", "kill -TERM $$; exit 0"});
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTERM, &previous, nullptr);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->signalled) << "the child inherited an ignored SIGTERM";
  EXPECT_EQ(r->signal, SIGTERM);
}

TEST(run_and_wait, missing_program_is_the_system_error_text) {
  auto r = support::run_and_wait("/nonexistent/kova/program", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "No such file or directory (os error 2)");
}

TEST(spawn, a_child_of_its_own_group_leads_it_and_can_be_ended_with_it) {
  // The child starts a grandchild and both wait; one kill of the group ends both.
  const std::string out = testing::TempDir() + "kova_group." + std::to_string(::getpid()) + ".txt";
  std::remove(out.c_str());
  auto pid = support::spawn(
      "/bin/sh",
      {"-c", "sleep 600 & echo $(ps -o pgid= -p $$) $! > \"$0.new\"; mv \"$0.new\" \"$0\"; wait", out},
      {.own_process_group = true});
  ASSERT_TRUE(pid.has_value()) << pid.error().message;
  EXPECT_EQ(::getpgid(*pid), *pid);
  // The line appears once the grandchild runs.
  std::string line;
  while ((line = read_text(out)).empty()) ::usleep(10000);
  std::istringstream fields(line);
  pid_t group = 0, grandchild = 0;
  fields >> group >> grandchild;
  EXPECT_EQ(group, *pid);
  EXPECT_EQ(::getpgid(grandchild), *pid);

  ASSERT_EQ(::kill(-*pid, SIGKILL), 0);
  ASSERT_TRUE(support::wait_ended(*pid).has_value());
  // Not reaped yet: the pid still names the (ended) child.
  EXPECT_EQ(::kill(*pid, 0), 0);
  auto status = support::reap(*pid);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->signalled);
  // The grandchild dies too (it may stay a zombie for a moment: whoever adopted it reaps it).
  while (alive(grandchild)) ::usleep(10000);
  std::remove(out.c_str());
}

TEST(spawn, only_the_kept_descriptor_reaches_the_child) {
  const int kept = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  ASSERT_GE(other, 0);
  const std::string test = "test -e /proc/self/fd/" + std::to_string(kept) + " && ! test -e /proc/self/fd/" +
                           std::to_string(other);
  auto r = support::spawn("/bin/sh", {"-c", test}, {.keep_fd = kept});
  ASSERT_TRUE(r.has_value());
  auto status = support::reap(*r);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->success());
  // The parent's descriptor stays close-on-exec.
  EXPECT_EQ(::fcntl(kept, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  ::close(kept);
  ::close(other);
}

TEST(os_error_text, formats_number_and_message) {
  EXPECT_EQ(support::os_error_text(13), "Permission denied (os error 13)");
}

}  // namespace
