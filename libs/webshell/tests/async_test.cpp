// The async runtime: no thread before first use, where blocking jobs run and where their waiters
// resume, that a blocked job leaves the runtime free, and that values and exceptions travel back.
// Waits are latches and futures, never sleeps or time limits.
#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <latch>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include "webshell/async.hpp"

namespace {

namespace async = webshell::async;

// The kernel's ids of this process's threads.
std::set<pid_t> thread_ids() {
  std::set<pid_t> ids;
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return ids;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::stol(e->d_name)));
  }
  ::closedir(dir);
  return ids;
}

pid_t this_thread_id() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Runs `task` on the runtime and returns its value (or rethrows its exception) on this thread.
template <class T>
T run_on_runtime(asio::awaitable<T> task) {
  std::promise<T> result;
  auto answer = result.get_future();
  asio::co_spawn(async::executor(), std::move(task), [&result](std::exception_ptr e, T value) {
    if (e) {
      result.set_exception(e);
    } else {
      result.set_value(std::move(value));
    }
  });
  return answer.get();
}

// Declared first: the pools live for the rest of the process once started, and the test needs a
// process in which nothing has used them yet (CTest runs each test in a process of its own).
TEST(async_runtime, threads_start_only_when_first_needed) {
  // Thread ids rather than a count: a sanitizer's runtime may start a thread of its own meanwhile.
  const std::set<pid_t> before = thread_ids();
  // A task that never blocks starts the runtime's thread and not the blocking pool's.
  const auto where = []() -> asio::awaitable<pid_t> { co_return this_thread_id(); };
  const pid_t runtime = run_on_runtime(where());
  EXPECT_FALSE(before.contains(runtime)) << "the runtime's thread existed before its first use";
  const std::set<pid_t> after_plain = thread_ids();
  const auto blocking = []() -> asio::awaitable<pid_t> {
    auto job = [] { return this_thread_id(); };
    co_return co_await async::run_blocking(std::move(job));
  };
  const pid_t blocking_thread = run_on_runtime(blocking());
  EXPECT_NE(blocking_thread, runtime);
  EXPECT_FALSE(after_plain.contains(blocking_thread))
      << "the blocking pool's thread started before it was needed";
  // Later tasks and jobs reuse both threads.
  EXPECT_EQ(run_on_runtime(where()), runtime);
  EXPECT_EQ(run_on_runtime(blocking()), blocking_thread);
}

// What a task observed about the threads it ran on.
struct hops {
  std::thread::id before;
  std::thread::id job;
  std::thread::id after;
  int value = 0;
};

asio::awaitable<hops> observe_hops() {
  hops h;
  h.before = std::this_thread::get_id();
  // A move-only value travels back from the blocking thread intact.
  auto job = [&h] {
    h.job = std::this_thread::get_id();
    return std::make_unique<int>(42);
  };
  std::unique_ptr<int> v = co_await async::run_blocking(std::move(job));
  h.value = *v;
  h.after = std::this_thread::get_id();
  co_return h;
}

std::string this_thread_name() {
  char name[64] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(async_runtime, each_pools_thread_carries_the_pools_name) {
  const auto names = []() -> asio::awaitable<std::pair<std::string, std::string>> {
    const std::string runtime = this_thread_name();
    auto job = [] { return this_thread_name(); };
    co_return std::pair{runtime, co_await async::run_blocking(std::move(job))};
  };
  const auto [runtime, blocking] = run_on_runtime(names());
  EXPECT_EQ(runtime, "async-runtime");
  EXPECT_EQ(blocking, "async-blocking");
}

TEST(async_runtime, run_blocking_runs_off_the_runtime_and_resumes_on_it) {
  const hops h = run_on_runtime(observe_hops());
  EXPECT_NE(h.before, std::this_thread::get_id());
  EXPECT_NE(h.job, h.before) << "the blocking job ran on the runtime's thread";
  EXPECT_EQ(h.after, h.before) << "the coroutine did not come back to the runtime";
  EXPECT_EQ(h.value, 42);
}

TEST(async_runtime, an_exception_of_a_job_is_thrown_in_the_waiting_coroutine) {
  const auto task = []() -> asio::awaitable<std::string> {
    auto job = []() -> int { throw std::runtime_error("job failed"); };
    try {
      co_await async::run_blocking(std::move(job));
    } catch (const std::runtime_error& e) {
      co_return e.what();
    }
    co_return "nothing thrown";
  };
  EXPECT_EQ(run_on_runtime(task()), "job failed");
}

TEST(async_runtime, a_blocked_job_leaves_the_runtime_free) {
  // The job waits for a gate that only a second task on the runtime opens: were the runtime's
  // thread held while the job runs, that task would never run and the test would hang (its CTest
  // time limit turns that into a failure).
  std::latch started(1);
  std::latch gate(1);
  std::promise<int> blocked;
  auto blocked_done = blocked.get_future();
  const auto waiter = [&]() -> asio::awaitable<int> {
    auto job = [&] {
      started.count_down();
      gate.wait();
      return 7;
    };
    co_return co_await async::run_blocking(std::move(job));
  };
  asio::co_spawn(async::executor(), waiter(), [&](std::exception_ptr, int v) { blocked.set_value(v); });
  started.wait();
  const auto opener = [&]() -> asio::awaitable<int> {
    gate.count_down();
    co_return 1;
  };
  EXPECT_EQ(run_on_runtime(opener()), 1);
  EXPECT_EQ(blocked_done.get(), 7);
}

}  // namespace
