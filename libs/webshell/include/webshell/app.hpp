// The window shell's public interface: an application builder with a setup hook and a command
// handler, the application handed to the hook, windows with one web view each, and command replies.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.hpp"
#include "url/url.hpp"
#include "webshell/context.hpp"

namespace webshell {

namespace detail {
struct app_state;
struct reply_state;
}  // namespace detail

// A script the web view runs at document start, before any script of the page.
struct init_script {
  std::string source;
  bool main_frame_only = true;  // false: nested frames run it as well
};

struct window_options {
  std::string label;
  std::string webview_label;
  url::url address;
  std::string title;
  double width = 800;  // logical inner (content) size
  double height = 600;
  bool resizable = true;
  std::vector<init_script> init_scripts;
};

// Names a window the shell created; the shell keeps the window itself alive.
struct window_handle {
  std::string label;
};

// The answer to one command call. Move-only and answered once, from any thread: the answer is
// carried to the main thread and delivered to the document that made the call (a document that
// has gone since receives nothing). A reply dropped unanswered fails the call.
class reply {
 public:
  reply() = default;
  explicit reply(std::shared_ptr<detail::reply_state> state) : m_state(std::move(state)) {}
  reply(reply&&) noexcept = default;
  reply& operator=(reply&&) noexcept = default;
  reply(const reply&) = delete;
  reply& operator=(const reply&) = delete;
  ~reply();

  void resolve(nlohmann::json value);
  void reject(std::string message);

 private:
  std::shared_ptr<detail::reply_state> m_state;
};

// One admitted call of an application command.
struct command_call {
  std::string command;
  nlohmann::json args;
  std::string window_label;
  std::string webview_label;
};

class app;

// Runs once when the event loop is ready; an error is fatal to start-up.
using setup_hook = std::function<support::result<void>(app&)>;
// Returns true when it took the call (and so the reply); false means "command not found".
using command_handler = std::function<bool(command_call&, reply&)>;

// ready: the setup hook has run. exit: the event loop has ended (the window closed, Quit, a
// termination signal) and the process ends with exit_code() once the handler returns.
enum class run_event_kind { ready, exit };

class run_event {
 public:
  run_event(run_event_kind kind, int code) : m_kind(kind), m_code(code) {}
  [[nodiscard]] run_event_kind kind() const noexcept { return m_kind; }
  [[nodiscard]] int exit_code() const noexcept { return m_code; }

 private:
  run_event_kind m_kind;
  int m_code;
};
using run_event_handler = std::function<void(app&, run_event&)>;

// The running application, handed to the setup hook and run-event handler. Main thread only.
class app {
 public:
  explicit app(detail::app_state& state) : m_state(state) {}
  [[nodiscard]] support::result<window_handle> create_window(window_options options);

 private:
  detail::app_state& m_state;
};

class builder {
 public:
  // Draws the bridge's per-launch key from the system's random source.
  [[nodiscard]] static support::result<builder> create();
  builder(builder&&) noexcept;
  builder& operator=(builder&&) noexcept;
  ~builder();

  builder& setup(setup_hook hook);
  builder& invoke_handler(command_handler handler);
  // The program (absolute path) that hands web, mail and telephone addresses of links to the
  // desktop (Linux: xdg-open). Unset, links that leave the shell go nowhere. Linux only: macOS
  // hands them to NSWorkspace.
  builder& opener(std::string program);
  // The names of the directories (below the user's data and cache directories) where earlier
  // versions of the application kept their website data, before it was kept under the
  // application's identifier: the first start that finds no data under the identifier moves the
  // first of them that holds the engine's data over. Exact names, never taken from how the program
  // was started. Linux only: macOS keeps the data in the application's container.
  builder& earlier_data_names(std::vector<std::string> names);
  // Test builds: the engine's made-up camera and microphone stand in for real devices, so that
  // getUserMedia can be tested on a machine without any (Linux; macOS has no such setting).
  builder& made_up_capture_devices(bool on);

  // Builds the application with `ctx` and runs the event loop on the calling (main) thread.
  // Returns only when building failed. Once the loop runs, the process ends when the loop ends,
  // with its exit code; a failing setup hook ends it with a failure status and a message.
  [[nodiscard]] support::error run(context ctx, run_event_handler on_event = {}) &&;

 private:
  builder();
  std::unique_ptr<detail::app_state> m_state;
};

}  // namespace webshell
