// The async runtime: where blocking jobs run and where their waiters resume, that blocked jobs
// leave the runtime free, that every spawned task replies exactly once, and what happens when the
// system has no thread to give. Waits are latches and futures, never sleeps or time limits.
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "webshell/async.hpp"

namespace {

namespace async = webshell::async;
using support::result;

// Every test starts and ends without a runtime, and with the real thread launcher.
class async_runtime : public testing::Test {
 protected:
  void SetUp() override { async::shutdown(); }
  void TearDown() override {
    async::detail::set_thread_launcher(nullptr);
    async::shutdown();
  }
};

// Collects the replies of spawned tasks and lets the test wait for a number of them.
template <class T>
class replies {
 public:
  std::function<void(T)> sink(std::string name) {
    return [this, name = std::move(name)](T value) {
      std::lock_guard lock(m_mutex);
      m_log.push_back(entry{name, std::move(value), async::on_runtime_thread(), std::this_thread::get_id()});
      m_arrived.notify_all();
    };
  }
  void wait_for_count(std::size_t n) {
    std::unique_lock lock(m_mutex);
    m_arrived.wait(lock, [&] { return m_log.size() >= n; });
  }
  struct entry {
    std::string name;
    T value;
    bool on_runtime = false;
    std::thread::id thread;
  };
  std::vector<entry> log() {
    std::lock_guard lock(m_mutex);
    return m_log;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<entry> m_log;
};

// What a task observed about the threads it ran on.
struct hops {
  bool before_on_runtime = false;
  bool job_on_runtime = true;
  bool after_on_runtime = false;
  std::thread::id job_thread;
  std::thread::id after_thread;
  int value = 0;
};

asio::awaitable<result<hops>> observe_hops() {
  hops h;
  h.before_on_runtime = async::on_runtime_thread();
  // A move-only value travels back from the blocking thread intact.
  std::unique_ptr<int> v = co_await async::run_blocking([&h] {
    h.job_on_runtime = async::on_runtime_thread();
    h.job_thread = std::this_thread::get_id();
    return std::make_unique<int>(42);
  });
  h.value = *v;
  h.after_on_runtime = async::on_runtime_thread();
  h.after_thread = std::this_thread::get_id();
  co_return h;
}

TEST_F(async_runtime, run_blocking_runs_off_the_runtime_and_resumes_on_it) {
  replies<result<hops>> got;
  async::spawn(observe_hops(), got.sink("hops"));
  got.wait_for_count(1);
  const auto log = got.log();
  ASSERT_EQ(log.size(), 1u);
  ASSERT_TRUE(log[0].value.has_value()) << log[0].value.error().message;
  const hops& h = *log[0].value;
  EXPECT_TRUE(h.before_on_runtime);
  EXPECT_FALSE(h.job_on_runtime) << "the blocking job ran on a runtime thread";
  EXPECT_TRUE(h.after_on_runtime) << "the coroutine resumed off the runtime";
  EXPECT_NE(h.after_thread, h.job_thread) << "the coroutine resumed on the blocking thread";
  EXPECT_EQ(h.value, 42);
  EXPECT_TRUE(log[0].on_runtime) << "done was not called on a runtime thread";
}

// Each blocked job holds one blocking thread and nothing else.
asio::awaitable<result<int>> blocked_job(std::latch& started, std::latch& gate) {
  co_return co_await async::run_blocking([&] {
    started.count_down();
    gate.wait();
    return 1;
  });
}

asio::awaitable<result<int>> open_gate(std::latch& gate) {
  gate.count_down();
  co_return async::on_runtime_thread() ? 1 : 0;
}

TEST_F(async_runtime, blocked_jobs_leave_the_runtime_free) {
  // More blocked jobs than runtime threads: if a job held a runtime thread, `started` would never
  // reach zero; if the runtime were held, the task that opens the gate would never run. Either
  // fault hangs here (the test's time limit turns that into a failure).
  constexpr std::size_t jobs = async::k_runtime_threads + 2;
  std::latch started(static_cast<std::ptrdiff_t>(jobs));
  std::latch gate(1);
  replies<result<int>> got;
  for (std::size_t i = 0; i < jobs; ++i) async::spawn(blocked_job(started, gate), got.sink("blocked"));
  started.wait();
  async::spawn(open_gate(gate), got.sink("opener"));
  got.wait_for_count(jobs + 1);
  for (const auto& e : got.log()) {
    ASSERT_TRUE(e.value.has_value()) << e.name << ": " << e.value.error().message;
    EXPECT_EQ(*e.value, 1) << e.name;
  }
}

// Tasks that end in every way a task can end.
asio::awaitable<result<int>> returns_value() {
  co_return 7;
}
asio::awaitable<result<int>> returns_error() {
  co_return support::fail("no luck");
}
asio::awaitable<result<int>> throws_std() {
  throw std::runtime_error("boom");
  co_return 0;
}
asio::awaitable<result<int>> throws_other() {
  throw 5;
  co_return 0;
}
asio::awaitable<result<int>> job_throws() {
  co_return co_await async::run_blocking([]() -> int { throw std::runtime_error("job failed"); });
}
asio::awaitable<result<void>> void_job() {
  co_await async::run_blocking([] {});
  co_return result<void>{};
}

TEST_F(async_runtime, every_task_replies_exactly_once_with_exceptions_as_errors) {
  struct expected_reply {
    const char* name;
    asio::awaitable<result<int>> (*task)();
    std::optional<int> value;
    const char* error;
  };
  const expected_reply cases[] = {
      {"value", returns_value, 7, nullptr},
      {"error", returns_error, std::nullopt, "no luck"},
      {"std_exception", throws_std, std::nullopt, "boom"},
      {"other_exception", throws_other, std::nullopt, "unknown error"},
      {"exception_in_job", job_throws, std::nullopt, "job failed"},
  };
  replies<result<int>> got;
  for (const auto& c : cases) async::spawn(c.task(), got.sink(c.name));
  replies<result<void>> got_void;
  async::spawn(void_job(), got_void.sink("void"));
  got.wait_for_count(std::size(cases));
  got_void.wait_for_count(1);

  // Shutting down must not deliver anything more to tasks that already replied.
  async::shutdown();
  const auto log = got.log();
  ASSERT_EQ(log.size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t seen = 0;
    for (const auto& e : log) {
      if (e.name != c.name) continue;
      ++seen;
      EXPECT_TRUE(e.on_runtime);
      if (c.value) {
        ASSERT_TRUE(e.value.has_value()) << e.value.error().message;
        EXPECT_EQ(*e.value, *c.value);
      } else {
        ASSERT_FALSE(e.value.has_value());
        EXPECT_EQ(e.value.error().message, c.error);
      }
    }
    EXPECT_EQ(seen, 1u);
  }
  ASSERT_EQ(got_void.log().size(), 1u);
  EXPECT_TRUE(got_void.log()[0].value.has_value());
}

// Waits for a timer far beyond any test run: it is only ever ended by shutdown().
asio::awaitable<result<int>> waits_for_ever() {
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(24 * 365));
  co_await timer.async_wait(asio::use_awaitable);
  co_return 1;
}

asio::awaitable<result<int>> signals_then_waits(std::latch& waiting) {
  waiting.count_down();
  co_return co_await waits_for_ever();
}

TEST_F(async_runtime, shutdown_replies_to_abandoned_tasks_and_the_runtime_starts_again) {
  std::latch waiting(1);
  replies<result<int>> got;
  async::spawn(signals_then_waits(waiting), got.sink("abandoned"));
  waiting.wait();
  async::shutdown();

  auto log = got.log();
  ASSERT_EQ(log.size(), 1u);
  ASSERT_FALSE(log[0].value.has_value());
  EXPECT_EQ(log[0].value.error().message, async::k_stopped_text);

  // The next use brings up a fresh runtime.
  async::spawn(returns_value(), got.sink("after"));
  got.wait_for_count(2);
  log = got.log();
  ASSERT_TRUE(log[1].value.has_value());
  EXPECT_EQ(*log[1].value, 7);
}

// Thread launchers standing in for the system.
std::atomic<int> g_launches{0};
std::atomic<int> g_allowed_launches{0};

std::thread counting_launcher(std::function<void()> body) {
  ++g_launches;
  return std::thread(std::move(body));
}

// Starts g_allowed_launches threads, then fails the way pthread_create does when out of threads.
std::thread rationed_launcher(std::function<void()> body) {
  if (g_allowed_launches.fetch_sub(1) <= 0) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return std::thread(std::move(body));
}

TEST_F(async_runtime, threads_start_only_when_first_needed) {
  g_launches = 0;
  async::detail::set_thread_launcher(counting_launcher);
  EXPECT_EQ(g_launches.load(), 0);

  // A task that never blocks starts the runtime threads and no blocking thread.
  replies<result<int>> got;
  async::spawn(returns_value(), got.sink("plain"));
  got.wait_for_count(1);
  EXPECT_EQ(g_launches.load(), static_cast<int>(async::k_runtime_threads));

  async::spawn(job_throws(), got.sink("blocking"));
  got.wait_for_count(2);
  EXPECT_EQ(g_launches.load(), static_cast<int>(async::k_runtime_threads) + 1);
}

asio::awaitable<result<int>> reports_thread_start_failure() {
  try {
    co_return co_await async::run_blocking([] { return 1; });
  } catch (const async::thread_start_error&) {
    co_return support::fail("caught thread_start_error");
  }
}

TEST_F(async_runtime, no_thread_for_the_runtime_still_ends_in_one_reply) {
  g_allowed_launches = 0;
  async::detail::set_thread_launcher(rationed_launcher);
  replies<result<int>> got;
  async::spawn(returns_value(), got.sink("no runtime"));
  // Delivered at once, on this thread, since no runtime thread exists.
  const auto log = got.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].on_runtime);
  ASSERT_FALSE(log[0].value.has_value());
  EXPECT_NE(log[0].value.error().message.find("unable to start async runtime thread"), std::string::npos)
      << log[0].value.error().message;
}

TEST_F(async_runtime, no_thread_for_a_blocking_job_resumes_the_waiter_with_an_error) {
  // The runtime gets its threads; the blocking pool (fresh after SetUp's shutdown) gets none.
  g_allowed_launches = static_cast<int>(async::k_runtime_threads);
  async::detail::set_thread_launcher(rationed_launcher);
  replies<result<int>> got;
  async::spawn(reports_thread_start_failure(), got.sink("caught"));
  async::spawn(returns_value(), got.sink("plain"));
  async::spawn(job_throws(), got.sink("uncaught"));
  got.wait_for_count(3);
  for (const auto& e : got.log()) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(e.on_runtime);
    if (e.name == "plain") {
      EXPECT_TRUE(e.value.has_value());
    } else if (e.name == "caught") {
      ASSERT_FALSE(e.value.has_value());
      EXPECT_EQ(e.value.error().message, "caught thread_start_error");
    } else {
      ASSERT_FALSE(e.value.has_value());
      EXPECT_NE(e.value.error().message.find("unable to start blocking thread"), std::string::npos)
          << e.value.error().message;
    }
  }

  // Once the system has threads again, blocking jobs run.
  async::detail::set_thread_launcher(nullptr);
  async::spawn(job_throws(), got.sink("recovered"));
  got.wait_for_count(4);
  const auto last = got.log().back();
  ASSERT_FALSE(last.value.has_value());
  EXPECT_EQ(last.value.error().message, "job failed");
}

TEST_F(async_runtime, a_runtime_short_of_threads_still_serves) {
  g_allowed_launches = 1;
  async::detail::set_thread_launcher(rationed_launcher);
  replies<result<int>> got;
  async::spawn(returns_value(), got.sink("one thread"));
  got.wait_for_count(1);
  ASSERT_TRUE(got.log()[0].value.has_value());
  EXPECT_TRUE(got.log()[0].on_runtime);
}

}  // namespace
