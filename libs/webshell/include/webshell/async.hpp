// The shared async runtime of the window shell: coroutine tasks on a small pool of runtime threads,
// and a pool for blocking work whose jobs are awaited without holding a runtime thread.
//
// Both pools start lazily: a program that never spawns a task or a blocking job starts no thread.
// Idle runtime threads sleep on a condition; idle blocking threads sleep on a condition and leave
// after a keep-alive period, so nothing wakes up periodically.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include "support/result.hpp"

namespace webshell::async {

// Threads of the runtime. Tasks only compute and await; anything that blocks goes to run_blocking.
inline constexpr std::size_t k_runtime_threads = 2;

// Upper bound on threads of the blocking pool; jobs beyond it queue until a thread is free.
inline constexpr std::size_t k_max_blocking_threads = 64;

// Text a spawned task's `done` receives when shutdown() abandons the task before it finished.
inline constexpr const char* k_stopped_text = "async runtime stopped";

// Raised when the system refuses to start a thread that the runtime or the blocking pool needs.
// run_blocking throws it into the awaiting coroutine; spawn turns it into an error value.
class thread_start_error : public std::system_error {
 public:
  using std::system_error::system_error;
};

// The runtime's executor, starting the runtime on first use. Throws thread_start_error when not
// even one runtime thread can be started (a later call tries again).
[[nodiscard]] asio::any_io_executor executor();

// True on a thread of the runtime (not on a blocking-pool thread, not on the caller's thread).
[[nodiscard]] bool on_runtime_thread() noexcept;

// Stops both pools and waits for their threads: running handlers and blocking jobs finish first,
// everything still queued is dropped, and each task spawned but not finished has its `done`
// called with k_stopped_text on the calling thread. The next use starts a fresh runtime; executors
// obtained before must not be used again. Must not be called from a runtime or blocking thread,
// nor concurrently with other uses of the runtime. The program itself never calls it (it leaves
// with _exit and never waits for jobs); tests do.
void shutdown();

namespace detail {

// A move-only job for the blocking pool. It receives nothing when it runs normally, or the
// exception that kept the pool from starting a thread for it: either way it completes its waiter.
class blocking_job {
 public:
  blocking_job() noexcept = default;
  template <class F>
  explicit blocking_job(F f) : m_impl(std::make_unique<model<F>>(std::move(f))) {}
  void operator()(std::exception_ptr start_failure) noexcept { m_impl->run(std::move(start_failure)); }
  explicit operator bool() const noexcept { return m_impl != nullptr; }

 private:
  struct callable {
    virtual ~callable() = default;
    virtual void run(std::exception_ptr start_failure) noexcept = 0;
  };
  template <class F>
  struct model final : callable {
    explicit model(F g) : f(std::move(g)) {}
    void run(std::exception_ptr start_failure) noexcept override { f(std::move(start_failure)); }
    F f;
  };
  std::unique_ptr<callable> m_impl;
};

// Queues `job` on the blocking pool, starting a thread for it when none is idle. Throws
// thread_start_error, leaving `job` untouched, when no thread exists and none can be started.
void submit_blocking(blocking_job& job);

// How the pools start their threads. Tests swap in a launcher that fails the way the system does
// when it is out of threads (std::system_error); nullptr restores std::thread.
using thread_launcher = std::thread (*)(std::function<void()> body);
void set_thread_launcher(thread_launcher launcher) noexcept;

// The value of a blocking job, or the exception it threw.
template <class R>
struct outcome {
  std::optional<R> value;
  std::exception_ptr error;
};
template <>
struct outcome<void> {
  std::exception_ptr error;
};

template <class R, class F>
outcome<R> invoke_capturing(F& f) noexcept {
  outcome<R> out;
  try {
    if constexpr (std::is_void_v<R>) {
      f();
    } else {
      out.value.emplace(f());
    }
  } catch (...) {
    out.error = std::current_exception();
  }
  return out;
}

// Runs `f` on the blocking pool and completes `handler` through its own executor, which for a
// coroutine is the executor it runs on. The awaiting side's executor counts as busy meanwhile.
template <class R, class Handler, class F>
void start_blocking(Handler handler, F f) {
  auto resume_on =
      asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
  blocking_job job([handler = std::move(handler), resume_on,
                    f = std::move(f)](std::exception_ptr start_failure) mutable noexcept {
    outcome<R> out;
    if (start_failure) {
      out.error = std::move(start_failure);
    } else {
      out = invoke_capturing<R>(f);
    }
    // post, never dispatch: the waiter resumes on its own executor, not on the blocking thread.
    asio::post(resume_on, [handler = std::move(handler), out = std::move(out)]() mutable {
      std::move(handler)(std::move(out));
    });
  });
  std::exception_ptr start_failure;
  try {
    submit_blocking(job);
    return;
  } catch (...) {
    start_failure = std::current_exception();
  }
  // No thread for the job: complete the waiter at once with the failure instead of leaving it
  // suspended for ever. Done after the handler has ended and with the only reference moved along,
  // so the exception is released by the thread that resumes, never by two threads at once.
  job(std::move(start_failure));
}

// The display text of a caught exception.
[[nodiscard]] std::string exception_text(const std::exception_ptr& e) noexcept;

// Calls `done` exactly once: with the task's value, or with k_stopped_text when the task is
// destroyed unfinished (the runtime shut down under it). `done` must not throw: the process
// terminates if it does, rather than let an exception run into Asio or a C callback.
template <class T>
class reply_once {
 public:
  explicit reply_once(std::function<void(T)> done) noexcept : m_done(std::move(done)) {}
  reply_once(const reply_once&) = delete;
  reply_once& operator=(const reply_once&) = delete;
  ~reply_once() {
    if (m_done) (*this)(T(support::fail(k_stopped_text)));
  }
  void operator()(T value) noexcept {
    std::function<void(T)> done = std::exchange(m_done, nullptr);
    if (done) done(std::move(value));
  }

 private:
  std::function<void(T)> m_done;
};

template <class T>
asio::awaitable<void> run_and_reply(asio::awaitable<T> task, std::function<void(T)> done) {
  reply_once<T> reply(std::move(done));
  std::optional<T> value;
  try {
    value.emplace(co_await std::move(task));
  } catch (...) {
    value.emplace(support::fail(exception_text(std::current_exception())));
  }
  reply(std::move(*value));
}

}  // namespace detail

// A task result that can carry an error: support::result<U> for any U.
template <class T>
concept carries_error =
    std::is_constructible_v<T, tl::unexpected<support::error>> && std::is_move_constructible_v<T>;

// Runs `f` on the blocking pool and resumes the awaiting coroutine on its own executor (the
// runtime's, for tasks started with spawn) with f's value; an exception from `f` is rethrown in
// the coroutine. No runtime thread is held while `f` runs. When no thread can be started for the
// job, the coroutine resumes with thread_start_error.
//
// With GCC 12, pass a named callable (`auto job = [...] {...}; co_await run_blocking(std::move(job));`)
// rather than a lambda written inside the co_await: GCC 12 destroys lambda temporaries of a
// co_await operand twice, which is harmless only when the lambda captures nothing that owns memory.
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(F f) {
  using value_type = std::invoke_result_t<F>;
  const auto initiate = [](auto handler, F job) {
    detail::start_blocking<value_type>(std::move(handler), std::move(job));
  };
  detail::outcome<value_type> out =
      co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(detail::outcome<value_type>)>(
          initiate, asio::use_awaitable, std::move(f));
  if (out.error) std::rethrow_exception(out.error);
  if constexpr (!std::is_void_v<value_type>) co_return std::move(*out.value);
}

// Starts `task` on the runtime and calls `done` exactly once with its result, on a runtime
// thread. An exception from the task becomes an error value carrying its text. When the runtime
// cannot start, `done` is called at once on the calling thread with that error; when shutdown()
// abandons the task, with k_stopped_text. Throws nothing into the caller short of running out
// of memory.
template <carries_error T>
void spawn(asio::awaitable<T> task, std::type_identity_t<std::function<void(T)>> done) {
  asio::any_io_executor ex;
  try {
    ex = executor();
  } catch (...) {
    detail::reply_once<T>(std::move(done))(
        T(support::fail(detail::exception_text(std::current_exception()))));
    return;
  }
  asio::co_spawn(ex, detail::run_and_reply<T>(std::move(task), std::move(done)), asio::detached);
}

}  // namespace webshell::async
