// The two pools behind webshell/async.hpp, created on first use.
#include "webshell/async.hpp"

#include <memory>
#include <mutex>

namespace webshell::async {
namespace {

// One thread each: the runtime only computes and awaits, and the shell's one command refuses a
// second installation while one runs, so a second blocking thread would never have work.
class lazy_pool {
 public:
  asio::thread_pool::executor_type executor() {
    std::lock_guard lock(m_mutex);
    // asio::thread_pool starts its thread in the constructor and throws when it cannot; the pool
    // stays unmade then, and the next call tries again.
    if (!m_pool) m_pool = std::make_unique<asio::thread_pool>(1);
    return m_pool->get_executor();
  }

 private:
  std::mutex m_mutex;
  std::unique_ptr<asio::thread_pool> m_pool;
};

// Never destroyed: the program leaves with _exit, and a test process that returns from main must
// not join a thread still blocked in a job. The pools' threads end with the process.
lazy_pool& runtime_pool() {
  static auto* const pool = new lazy_pool();
  return *pool;
}

lazy_pool& blocking_pool() {
  static auto* const pool = new lazy_pool();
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
