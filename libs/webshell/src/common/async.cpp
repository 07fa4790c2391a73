// The two pools behind webshell/async.hpp, created on first use.
#include "webshell/async.hpp"

#include <memory>
#include <mutex>
#include <string>

#include <asio/post.hpp>

#include "support/thread.hpp"

namespace webshell::async {
namespace {

// One thread each: the runtime only computes and awaits, and the shell's one command refuses a
// second installation while one runs, so a second blocking thread would never have work.
// Each pool's thread carries the pool's name, so that a debugger, a profiler or top shows which is
// which.
class lazy_pool {
 public:
  explicit lazy_pool(std::string name) : m_name(std::move(name)) {}

  asio::thread_pool::executor_type executor() {
    std::lock_guard lock(m_mutex);
    // asio::thread_pool starts its thread in the constructor and throws when it cannot; the pool
    // stays unmade then, and the next call tries again.
    if (!m_pool) {
      m_pool = std::make_unique<asio::thread_pool>(1);
      // The pool's first job, on its one thread: only a thread can name itself on every platform.
      asio::post(*m_pool, [name = m_name] { support::set_current_thread_name(name); });
    }
    return m_pool->get_executor();
  }

 private:
  const std::string m_name;
  std::mutex m_mutex;
  std::unique_ptr<asio::thread_pool> m_pool;
};

// Never destroyed: the program leaves with _exit, and a test process that returns from main must
// not join a thread still blocked in a job. The pools' threads end with the process.
lazy_pool& runtime_pool() {
  static auto* const pool = new lazy_pool("async-runtime");
  return *pool;
}

lazy_pool& blocking_pool() {
  static auto* const pool = new lazy_pool("async-blocking");
  return *pool;
}

}  // namespace

asio::thread_pool::executor_type executor() {
  return runtime_pool().executor();
}

asio::thread_pool::executor_type blocking_executor() {
  return blocking_pool().executor();
}

}  // namespace webshell::async
