// The shared async runtime of the window shell, on Asio's own pools: command handlers start
// coroutine tasks on executor(), and a task hands blocking work to a separate pool with
// run_blocking(), which it awaits without holding the runtime's thread.
//
// Each pool starts its one thread on first use, so a program that never runs a command starts no
// thread. Idle threads sleep in Asio's scheduler without a time-out: nothing wakes periodically.
#pragma once

#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace webshell::async {

// The runtime's executor, starting its thread on first use. Throws std::system_error when the
// system cannot start that thread (a later call tries again).
[[nodiscard]] asio::thread_pool::executor_type executor();

// The blocking pool's executor, likewise. Jobs beyond its thread queue until it is free.
[[nodiscard]] asio::thread_pool::executor_type blocking_executor();

// Runs `f` on the blocking pool and resumes the awaiting coroutine on its own executor with f's
// value; an exception from `f` (or std::system_error when the pool cannot start its thread) is
// thrown in the coroutine.
//
// With GCC 12, pass a named callable (`auto job = [...] {...}; co_await run_blocking(std::move(job));`)
// rather than a lambda written inside the co_await: GCC 12 destroys lambda temporaries of a
// co_await operand twice, which is harmless only when the lambda captures nothing that owns memory.
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(F f) {
  using value_type = std::invoke_result_t<F>;
  // co_spawn keeps the function object alive in the new coroutine's frame for as long as it runs.
  auto job = [f = std::move(f)]() mutable -> asio::awaitable<value_type> { co_return f(); };
  co_return co_await asio::co_spawn(blocking_executor(), std::move(job), asio::use_awaitable);
}

}  // namespace webshell::async
