// A joined worker thread with a chosen stack size, on POSIX threads.
#include "support/thread.hpp"

#include <pthread.h>

#include <exception>

#include "support/process.hpp"

namespace support {
namespace {

struct thread_job {
  std::string name;
  std::function<void()> job;
  std::exception_ptr failure;
};

void* thread_main(void* arg) {
  auto* t = static_cast<thread_job*>(arg);
  set_current_thread_name(t->name);
  // Exceptions must not unwind out of a thread; they travel back to the joining thread, which
  // reports them as its error.
  try {
    t->job();
  } catch (...) {
    t->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

result<void> run_on_thread(const std::string& name, std::size_t stack_bytes, std::function<void()> job) {
  thread_job t{name, std::move(job), nullptr};
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0) return fail_system(rc);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &t);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail_system(rc);
  pthread_join(thread, nullptr);
  if (t.failure) {
    try {
      std::rethrow_exception(t.failure);
    } catch (const std::exception& e) {
      return fail(name + ": " + e.what());
    } catch (...) {
      return fail(name + ": an unknown exception ended the job");
    }
  }
  return {};
}

}  // namespace support
