// Child processes: exit codes, signals, arguments passed unsplit, and programs that cannot start.
#include <pthread.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/process.hpp"

namespace {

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
  const std::string out = testing::TempDir() + "/kova_args.txt";
  // $1 .. are printed one per line; a shell would split or expand these if it saw them.
  const std::vector<std::string> args = {"-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0\"",
                                         out, "two words", "$(touch /tmp/x)", "a;b", "*"};
  auto r = support::run_and_wait("/bin/sh", args);
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->success());
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "two words\n$(touch /tmp/x)\na;b\n*\n");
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

TEST(os_error_text, formats_number_and_message) {
  EXPECT_EQ(support::os_error_text(13), "Permission denied (os error 13)");
}

}  // namespace
