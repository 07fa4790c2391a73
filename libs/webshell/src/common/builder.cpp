// The application builder and the application handle: the platform-neutral start-up order.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "common/backend.hpp"
#include "common/core.hpp"

namespace webshell {

builder::builder() : m_state(std::make_unique<detail::app_state>()) {}
builder::builder(builder&&) noexcept = default;
builder& builder::operator=(builder&&) noexcept = default;
builder::~builder() = default;

support::result<builder> builder::create() {
  auto key = bridge::launch_key::generate();
  if (!key) return tl::unexpected(key.error());
  builder b;
  b.m_state->key = std::move(*key);
  return b;
}

builder& builder::setup(setup_hook hook) {
  m_state->setup = std::move(hook);
  return *this;
}

builder& builder::opener(std::string program) {
  m_state->opener = std::move(program);
  return *this;
}

builder& builder::earlier_data_names(std::vector<std::string> names) {
  m_state->earlier_data_names = std::move(names);
  return *this;
}

builder& builder::made_up_capture_devices(bool on) {
  m_state->made_up_capture_devices = on;
  return *this;
}

builder& builder::invoke_handler(command_handler handler) {
  m_state->handler = std::move(handler);
  return *this;
}

namespace {

// Ends the process without running destructors: the backend has already let the engine write the
// user's data and cancelled its downloads, and the application's own background work is not
// awaited (it had the exit event to end it).
[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace

support::error builder::run(context ctx, run_event_handler on_event) && {
  auto& s = *m_state;
  s.ctx = std::move(ctx);
  s.on_event = std::move(on_event);
  s.handle = std::make_unique<app>(s);

  if (auto built = detail::backend_build(s); !built) return built.error();
  // Another copy runs and was asked to come forward: this one has nothing to do.
  if (s.handed_over) end_process(0);
  // The user's answers, in the directory the backend named, before any page can ask.
  detail::app_open_answers(s);
  // A termination signal ends the loop like Quit, so the process leaves through end_process below.
  detail::backend_watch_termination(s);

  detail::backend_run(s, [&s] {
    if (s.setup) {
      support::result<void> r = [&]() -> support::result<void> {
        try {
          return s.setup(*s.handle);
        } catch (const std::exception& e) {
          return support::fail(e.what());
        }
      }();
      if (!r) {
        std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                     r.error().message.c_str());
        end_process(1);
      }
    }
    if (s.on_event) {
      run_event ev(run_event_kind::ready, 0);
      s.on_event(*s.handle, ev);
    }
  });

  // The application's own end first (it ends the children it started and removes their files), so
  // that nothing of it is left should the engine's end go wrong.
  if (s.on_event) {
    run_event ev(run_event_kind::exit, s.exit_code);
    detail::guarded("exit", [&] { s.on_event(*s.handle, ev); });
  }
  detail::backend_finish(s);
  end_process(s.exit_code);
}

support::result<window_handle> app::create_window(window_options options) {
  // data: URLs would let any text become a privileged top-level document of the shell.
  if (options.address.scheme() == "data") {
    return support::fail("refusing to open a data: URL in window " + options.label);
  }
  if (detail::app_find_window(m_state, options.label) != nullptr) {
    return support::fail("a window labelled " + options.label + " already exists");
  }
  return detail::backend_create_window(m_state, std::move(options));
}

}  // namespace webshell
