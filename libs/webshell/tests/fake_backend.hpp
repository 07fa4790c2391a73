// A backend for the core's tests: no toolkit, no display. Work posted to the main thread waits
// until the test runs it (run_posted) on its own thread; what the core asks of the application and
// of each window is recorded as text, in order.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/core.hpp"
#include "common/window.hpp"

namespace webshell::detail::fake {

// Runs the work posted so far, on the calling thread (the test's "main thread"); returns how many.
std::size_t run_posted();

// What the core asked of the application (backend_end_loop, backend_open_outside,
// backend_watch_network, the downloads' actions), as "end loop", "open <address>", "watch network",
// "save dialog <id> over <window> in <folder> as <name>", "close save dialog <id>",
// "destination <id>" (the path: last_destination()), "cancel download <id>", "badge <count>|flag|none".
std::vector<std::string> take_app_actions();
std::string last_destination();
// The notification actions: "authorize notifications", "show notification <identifier> <title>:
// <body>", "remove notification <identifier>"; the answers the first two wait for, to be given by
// the test.
std::vector<std::function<void(bool)>> take_authorizations();
std::vector<std::function<void(bool)>> take_shown_notifications();

// A window whose requests are recorded as "load <url>", "reload", "error <address>",
// "retry <milliseconds>", "close <milliseconds>" (the timers; 0 cancels), "dismiss dialog",
// "hide", "present" (or "present with <token>"), "destroy", "run script"; the error page's and the script's
// texts are kept apart. The comforts: "back", "forward", "reload from network", "undo", "redo", "full screen
// on|off", "find bar shown|hidden", "find <first|next|previous> <text>", "find count <text>", "print dialog",
// "evaluate" (answered by the test through `evaluations`), "ask <id> <title>: <text>" (with " | <detail>"
// when it has one; the question itself in `last_question`), "download <url>", "download <id> <text>" (with "
// [folder]" when it offers the folder) and "download <id> gone".
struct window final : window_port {
  window(app_state& app, std::string label = "main", window_core* opener = nullptr);
  void load(const std::string& url) override;
  void reload() override;
  void show_error_page(const std::string& html, const std::string& address) override;
  void set_timer(window_timer which, std::chrono::milliseconds after) override;
  void dismiss_dialog() override;
  void hide() override;
  void set_title(const std::string& title) override;
  void present(const std::string& activation_token) override;
  void destroy() override;
  void run_script(const std::string& source) override;
  bool can_ask_page() override { return responsive; }
  void go_back() override;
  void go_forward() override;
  void reload_from_network() override;
  void edit(editing e) override;
  void set_full_screen(bool on) override;
  void show_find_bar(bool shown) override;
  void find(const std::string& text, webshell::detail::find_step step, std::uint64_t search) override;
  void show_find_count(const std::string& text) override;
  void show_print_dialog() override;
  std::optional<std::string> application_for(const std::string& scheme) override;
  void ask(const question& q) override;
  void evaluate(const std::string& body, std::function<void(std::optional<std::string>)> done) override;
  void download(const std::string& url) override;
  void show_download(std::uint64_t id, const std::optional<download_notice>& notice) override;

  // The actions recorded since the last call.
  std::vector<std::string> take();
  // The shell opens `url` and the web view shows it (nothing recorded).
  void show(const std::string& url);

  std::vector<std::string> actions;
  std::string last_error_page;
  std::string last_script;
  question last_question;
  std::uint64_t last_find_search = 0;  // the search find() was last asked for
  // What evaluate() was asked, still to be answered by the test.
  std::vector<std::function<void(std::optional<std::string>)>> evaluations;
  bool responsive = true;
  // The window cannot show a question (no toolkit window): it is answered at once, dismissed.
  bool cannot_ask = false;
  // The application the system has for each scheme (application_for).
  std::map<std::string, std::string> applications;
  app_state* core_app;
  window_core core;
};

// A message as the engine hands it over: the members the test gives, and which of them the core
// read (converted) or only measured.
class message final : public posted_message {
 public:
  explicit message(std::map<std::string, std::string> members) : m_members(std::move(members)) {}
  std::optional<std::string> text(std::string_view name, std::size_t max_units) override;
  std::optional<std::size_t> length(std::string_view name) override;

  std::vector<std::string> read;

 private:
  std::map<std::string, std::string> m_members;
};

// An application state with a context whose policy admits every command for pages of
// http://127.0.0.1:* and local pages in the windows "main" and "other", a fixed key, and a clock the test
// moves.
struct application {
  application();
  ~application();
  application(const application&) = delete;
  application& operator=(const application&) = delete;

  void advance(std::chrono::milliseconds by);

  app_state state;
};

// The key application::state uses, as the global script sends it.
std::string key_hex();

// One event and what the window and the application must be asked to do in answer.
struct step {
  const char* what;
  std::function<void(window_core&)> event;
  std::vector<std::string> window;
  std::vector<std::string> app = {};
};

// Reports each event of `steps` to `w` and checks what it asked for.
void play(window& w, const std::vector<step>& steps);

}  // namespace webshell::detail::fake
