// The runtime threads (one io_context served by a few threads) and the elastic blocking pool.
#include "webshell/async.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <list>
#include <mutex>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace webshell::async {
namespace {

// An idle blocking thread leaves after this long without work: it wakes once to do so, never
// periodically, and a burst of jobs does not pay for thread start-up again and again.
constexpr auto k_blocking_keep_alive = std::chrono::seconds(10);

thread_local bool t_on_runtime = false;

std::atomic<detail::thread_launcher> g_launcher{nullptr};

std::thread launch(std::function<void()> body) {
  if (const detail::thread_launcher custom = g_launcher.load(std::memory_order_acquire)) {
    return custom(std::move(body));
  }
  return std::thread(std::move(body));
}

// The io_context and its threads. io_context rather than asio::thread_pool because the latter
// cannot recover when its second thread fails to start (its constructor then waits for ever on
// the first); here a runtime with fewer threads than asked for still serves.
struct runtime_pool {
  asio::io_context io{static_cast<int>(k_runtime_threads)};
  asio::executor_work_guard<asio::io_context::executor_type> keep_running = asio::make_work_guard(io);
  std::vector<std::thread> threads;

  // Stops serving and waits for the threads; what is still queued stays in `io` until it is
  // destroyed.
  void stop_and_join() {
    keep_running.reset();
    io.stop();
    for (auto& t : threads) t.join();
    threads.clear();
  }
};

std::unique_ptr<runtime_pool> start_runtime() {
  auto pool = std::make_unique<runtime_pool>();
  pool->threads.reserve(k_runtime_threads);
  for (std::size_t i = 0; i < k_runtime_threads; ++i) {
    try {
      pool->threads.push_back(launch([io = &pool->io] {
        t_on_runtime = true;
        io->run();
      }));
    } catch (const std::system_error& e) {
      if (!pool->threads.empty()) break;  // serve with what we have
      pool->keep_running.reset();
      throw thread_start_error(e.code(), "unable to start async runtime thread");
    }
  }
  return pool;
}

// Threads are started when a job finds no idle thread, up to k_max_blocking_threads, and leave
// after k_blocking_keep_alive without work. A long job therefore never delays another.
class blocking_pool {
 public:
  blocking_pool() = default;
  blocking_pool(const blocking_pool&) = delete;
  blocking_pool& operator=(const blocking_pool&) = delete;

  // Drops queued jobs (their waiters are destroyed unresumed) and waits for running ones.
  ~blocking_pool() {
    std::deque<detail::blocking_job> dropped;
    std::list<std::thread> threads;
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      dropped.swap(m_jobs);
      threads.splice(threads.end(), m_threads);
      threads.splice(threads.end(), m_finished);
    }
    m_wake.notify_all();
    dropped.clear();
    for (auto& t : threads) {
      if (t.joinable()) t.join();
    }
  }

  void submit(detail::blocking_job& job) {
    std::list<std::thread> finished;
    {
      std::lock_guard lock(m_mutex);
      finished.swap(m_finished);
      // Every queued job already has an idle thread promised to it; start one for this job
      // unless an idle thread is left over.
      if (m_jobs.size() >= m_idle && m_threads.size() < k_max_blocking_threads) {
        try {
          start_worker_locked();
        } catch (const std::system_error& e) {
          // With other threads alive the job waits for one of them; with none it would wait for
          // ever, so the caller hears of it instead.
          if (m_threads.empty()) throw thread_start_error(e.code(), "unable to start blocking thread");
        }
      }
      m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    // Threads that retired after their keep-alive are joined here, outside the lock.
    for (auto& t : finished) t.join();
  }

 private:
  void start_worker_locked() {
    // The list node exists before the thread does, so nothing can fail between starting the
    // thread and recording it (a std::thread destroyed while joinable ends the process).
    m_threads.emplace_back();
    const auto self = std::prev(m_threads.end());
    try {
      *self = launch([this, self] { work(self); });
    } catch (...) {
      m_threads.erase(self);
      throw;
    }
  }

  // The worker loop. `self` is this thread's own entry in m_threads; the worker can only get
  // past the first lock once start_worker_locked() has stored the thread there.
  void work(std::list<std::thread>::iterator self) {
    std::unique_lock lock(m_mutex);
    for (;;) {
      ++m_idle;
      const bool has_work =
          m_wake.wait_for(lock, k_blocking_keep_alive, [this] { return m_stopping || !m_jobs.empty(); });
      --m_idle;
      if (m_stopping) return;
      if (!has_work) {
        // Retire: hand our own thread object to whoever joins next.
        m_finished.splice(m_finished.end(), m_threads, self);
        return;
      }
      detail::blocking_job job = std::move(m_jobs.front());
      m_jobs.pop_front();
      lock.unlock();
      job(nullptr);
      job = detail::blocking_job();  // release the job's captures before taking the lock again
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<detail::blocking_job> m_jobs;
  std::list<std::thread> m_threads;   // live workers
  std::list<std::thread> m_finished;  // workers that retired and wait to be joined
  std::size_t m_idle = 0;
  bool m_stopping = false;
};

// The lazily started pools. Destroyed at normal process exit like an explicit shutdown().
class state {
 public:
  ~state() { shutdown(); }

  asio::any_io_executor executor() {
    std::lock_guard lock(m_mutex);
    if (!m_runtime) m_runtime = start_runtime();
    return m_runtime->io.get_executor();
  }

  std::shared_ptr<blocking_pool> blocking() {
    std::lock_guard lock(m_mutex);
    if (!m_blocking) m_blocking = std::make_shared<blocking_pool>();
    return m_blocking;
  }

  void shutdown() {
    std::unique_ptr<runtime_pool> runtime;
    std::shared_ptr<blocking_pool> blocking;
    {
      std::lock_guard lock(m_mutex);
      runtime = std::move(m_runtime);
      blocking = std::move(m_blocking);
    }
    // Order: runtime threads first, so no task submits new blocking work; then the blocking pool,
    // whose finishing jobs post their waiters into the stopped (but living) io_context; last the
    // io_context, whose destruction destroys every abandoned coroutine and so replies to it.
    if (runtime) runtime->stop_and_join();
    blocking.reset();
    runtime.reset();
  }

 private:
  std::mutex m_mutex;
  std::unique_ptr<runtime_pool> m_runtime;
  std::shared_ptr<blocking_pool> m_blocking;
};

state& the_state() {
  static state s;
  return s;
}

}  // namespace

asio::any_io_executor executor() {
  return the_state().executor();
}

bool on_runtime_thread() noexcept {
  return t_on_runtime;
}

void shutdown() {
  the_state().shutdown();
}

namespace detail {

void submit_blocking(blocking_job& job) {
  // A shared reference keeps the pool alive while this call uses it, even if a shutdown takes it
  // out of the state meanwhile.
  the_state().blocking()->submit(job);
}

void set_thread_launcher(thread_launcher launcher) noexcept {
  g_launcher.store(launcher, std::memory_order_release);
}

std::string exception_text(const std::exception_ptr& e) noexcept {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace detail
}  // namespace webshell::async
