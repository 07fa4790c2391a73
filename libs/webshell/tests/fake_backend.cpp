// The fake backend (see fake_backend.hpp).
#include "fake_backend.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "common/backend.hpp"

namespace webshell::detail {
namespace {

// Stands in for a platform backend: each request of the core becomes a line of text or a kept
// callback, which the test then takes and checks or answers. These globals are shared by every
// application object in the process, and the take functions empty them. The mutex guards the
// posted queue alone, so everything else belongs on the test's thread. No timer fires and no
// question is answered by itself, except by a window with cannot_ask set; the test plays the
// engine, the user and the system.
std::mutex g_mutex;
std::deque<std::function<void()>> g_posted;
std::vector<std::string> g_app_actions;
std::string g_destination;
std::vector<std::function<void(bool)>> g_authorizations;
std::vector<std::function<void(bool)>> g_shown;

// Nothing sets this back, so time moved by one application object carries over to the next; only
// differences count.
std::chrono::steady_clock::time_point g_now{std::chrono::hours(1)};

std::chrono::steady_clock::time_point fake_now() {
  return g_now;
}

// Both application() and key_hex() build their key from these bytes, which keeps the two equal.
constexpr std::array<std::uint8_t, 16> k_key_bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The policy: every command for http://127.0.0.1:* (port any) and local pages, windows "main" and "other".
constexpr std::string_view k_main[] = {"main", "other"};
constexpr generated::allow_entry k_entries[] = {
    {false, "http://127.0.0.1:*/*", k_main, {}},
    {true, {}, k_main, {}},
};
constexpr generated::command_rule k_rules[] = {
    {"app.name", k_entries},
    {"echo", k_entries},
};
const generated::application k_data = {
    {"Product", "1.0.0", "app.example.test", true},
    {},
    {},
    {k_rules},
};

}  // namespace

// May be called from another thread, or from work that run_posted is running, since the lock is
// not held there.
void post_to_main(std::function<void()> fn) {
  const std::lock_guard lock(g_mutex);
  g_posted.push_back(std::move(fn));
}

support::result<void> backend_build(app_state&) {
  return {};
}

// Returns once the queue is empty instead of waiting for more work. `quitting` is looked at only
// between rounds: if the second of three posted functions sets it, the third still runs.
void backend_run(app_state& state, const std::function<void()>& on_ready) {
  on_ready();
  while (!state.quitting && fake::run_posted() > 0) {
  }
}

support::result<window_handle> backend_create_window(app_state&, window_options options) {
  return support::fail("the fake backend opens no windows (" + options.label + ")");
}

void backend_finish(app_state&) {}

// Only records the request; `quitting` is left as it was.
void backend_end_loop(app_state&) {
  g_app_actions.emplace_back("end loop");
}

void backend_open_outside(app_state&, const std::string& address) {
  g_app_actions.push_back("open " + address);
}

void backend_watch_network(app_state&) {
  g_app_actions.emplace_back("watch network");
}

void backend_watch_termination(app_state&) {}

// `shown` is tested first, so a count on a hidden badge is ignored. A count that is present but 0
// gives "badge 0", not "badge flag".
void backend_show_badge(app_state&, const app_badge& badge) {
  g_app_actions.push_back(!badge.shown  ? "badge none"
                          : badge.count ? "badge " + std::to_string(*badge.count)
                                        : "badge flag");
}

// `done` is kept uncalled until the test takes it and gives the system's answer.
void backend_authorize_notifications(app_state&, std::function<void(bool)> done) {
  g_app_actions.emplace_back("authorize notifications");
  g_authorizations.push_back(std::move(done));
}

// An empty body leaves the separator in place: identifier "main/1" and title "first" give "show
// notification main/1 first: ".
void backend_show_notification(app_state&, const std::string& identifier, const std::string& title,
                               const std::string& body, std::function<void(bool)> done) {
  g_app_actions.push_back("show notification " + identifier + " " + title + ": " + body);
  g_shown.push_back(std::move(done));
}

void backend_remove_notification(app_state&, const std::string& identifier) {
  g_app_actions.push_back("remove notification " + identifier);
}

void backend_show_save_dialog(app_state&, std::uint64_t id, window_core& parent, const std::string& folder,
                              const std::string& name) {
  g_app_actions.push_back("save dialog " + std::to_string(id) + " over " + parent.label() + " in " + folder +
                          " as " + name);
}

void backend_close_save_dialog(app_state&, std::uint64_t id) {
  g_app_actions.push_back("close save dialog " + std::to_string(id));
}

// The path is kept out of the recorded line, and a later destination replaces it whatever its id.
void backend_set_download_destination(app_state&, std::uint64_t id, const std::string& path) {
  g_destination = path;
  g_app_actions.push_back("destination " + std::to_string(id));
}

void backend_cancel_download(app_state&, std::uint64_t id) {
  g_app_actions.push_back("cancel download " + std::to_string(id));
}

void backend_answers_forgotten(app_state&) {
  g_app_actions.emplace_back("answers forgotten");
}

namespace fake {

// Drains the queue, including work posted meanwhile: one function that posts another gives 2. Work
// that keeps posting itself would never let this return.
std::size_t run_posted() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      // The lock covers only the removal. Held during the call, it would deadlock as soon as the
      // work called post_to_main.
      const std::lock_guard lock(g_mutex);
      if (g_posted.empty()) return ran;
      fn = std::move(g_posted.front());
      g_posted.pop_front();
    }
    guarded("main-thread work", fn);
    ++ran;
  }
}

std::vector<std::string> take_app_actions() {
  return std::exchange(g_app_actions, {});
}

std::string last_destination() {
  return g_destination;
}

// The callbacks leave the global list before the test calls them, so a request made during such a
// call goes into a fresh list.
std::vector<std::function<void(bool)>> take_authorizations() {
  return std::exchange(g_authorizations, {});
}

std::vector<std::function<void(bool)>> take_shown_notifications() {
  return std::exchange(g_shown, {});
}

// `core` is declared last in the struct, so it is built after the recording members and destroyed
// before them; what it asks of the window while being destroyed still finds them alive.
window::window(app_state& app, std::string label, window_core* opener)
    : core_app(&app), core(app, *this, std::move(label), "main", opener) {}

void window::load(const std::string& url) {
  actions.push_back("load " + url);
}
void window::reload() {
  actions.emplace_back("reload");
}
void window::show_error_page(const std::string& html, const std::string& address) {
  last_error_page = html;
  actions.push_back("error " + address);
}
// No timer is started. Cancelling is recorded too, as "retry 0" or "close 0".
void window::set_timer(window_timer which, std::chrono::milliseconds after) {
  actions.push_back((which == window_timer::retry ? "retry " : "close ") + std::to_string(after.count()));
}
void window::run_script(const std::string& source) {
  actions.emplace_back("run script");
  last_script = source;
}
void window::dismiss_dialog() {
  actions.emplace_back("dismiss dialog");
}
void window::hide() {
  actions.emplace_back("hide");
}
void window::set_title(const std::string& title) {
  actions.emplace_back("title " + title);
}
void window::present(const std::string& activation_token) {
  actions.emplace_back(activation_token.empty() ? "present" : "present with " + activation_token);
}
void window::destroy() {
  actions.emplace_back("destroy");
}
void window::go_back() {
  actions.emplace_back("back");
}
void window::go_forward() {
  actions.emplace_back("forward");
}
void window::reload_from_network() {
  actions.emplace_back("reload from network");
}
void window::edit(editing e) {
  actions.emplace_back(e == editing::undo ? "undo" : "redo");
}
void window::set_full_screen(bool on) {
  actions.push_back(std::string("full screen ") + (on ? "on" : "off"));
}
void window::show_find_bar(bool shown) {
  actions.push_back(std::string("find bar ") + (shown ? "shown" : "hidden"));
}
void window::find(const std::string& text, find_step step, std::uint64_t search) {
  last_find_search = search;
  // Indexed by the numeric value of find_step, so the order must match the enumerators, and a new
  // enumerator needs a name here.
  const char* names[] = {"first", "next", "previous"};
  actions.push_back(std::string("find ") + names[static_cast<int>(step)] + " " + text);
}
void window::show_find_count(const std::string& text) {
  actions.push_back("find count " + text);
}
void window::show_print_dialog() {
  actions.emplace_back("print dialog");
}
std::optional<std::string> window::application_for(const std::string& scheme) {
  const auto it = applications.find(scheme);
  if (it == applications.end()) return std::nullopt;
  return it->second;
}
void window::ask(const question& q) {
  last_question = q;
  std::string line = "ask " + std::to_string(q.id) + " " + q.title + ": " + q.text;
  if (!q.detail.empty()) line += " | " + q.detail;
  actions.push_back(line);
  // The answer arrives before ask() returns, so the core must already have the question on its
  // books when it calls.
  if (cannot_ask) app_question_answered(*core_app, q.id, question_answer::dismissed);
}
void window::evaluate(const std::string&, std::function<void(std::optional<std::string>)> done) {
  actions.emplace_back("evaluate");
  evaluations.push_back(std::move(done));
}
void window::download(const std::string& url) {
  actions.push_back("download " + url);
}
void window::show_download(std::uint64_t id, const std::optional<download_notice>& notice) {
  std::string line = "download " + std::to_string(id) + " ";
  if (!notice) {
    line += "gone";
  } else {
    line += notice->text;
    if (notice->offers_folder) line += " [folder]";
  }
  actions.push_back(line);
}
// The limit is inclusive and counts bytes: with max_units 5, "hello" is returned and a sixth byte
// gives nullopt. Only a value handed out is noted in `read`.
std::optional<std::string> message::text(std::string_view name, std::size_t max_units) {
  const auto it = m_members.find(std::string(name));
  if (it == m_members.end() || it->second.size() > max_units) return std::nullopt;
  read.emplace_back(name);
  return it->second;
}
// Leaves `read` alone, so a test can tell measuring from reading.
std::optional<std::size_t> message::length(std::string_view name) {
  const auto it = m_members.find(std::string(name));
  if (it == m_members.end()) return std::nullopt;
  return it->second.size();
}

std::vector<std::string> window::take() {
  return std::exchange(actions, {});
}
// Takes the core through a whole navigation: open, the engine's request, the commit. The final
// take() also drops window actions recorded earlier, while application actions stay.
void window::show(const std::string& url) {
  core.open(url);
  EXPECT_TRUE(core.navigation_requested({url, false, true})) << url;
  core.committed(url, false);
  take();
}

application::application() {
  state.key = bridge::launch_key::from_bytes(k_key_bytes);
  auto ctx = build_context(k_data);
  if (!ctx) ADD_FAILURE() << ctx.error().message;
  state.ctx = std::move(*ctx);
  state.now = &fake_now;
  // Runs leftover work before clearing the actions, because that work may record some.
  run_posted();
  take_app_actions();
}

// Pending work runs while `state` still exists, and its actions do not reach the next test.
// Callbacks not taken stay in their lists.
application::~application() {
  run_posted();
  take_app_actions();
}

void application::advance(std::chrono::milliseconds by) {
  g_now += by;
}

std::string key_hex() {
  return bridge::launch_key::from_bytes(k_key_bytes).hex();
}

// Both lists are emptied after each step, so a step answers for its own requests only; anything
// recorded before the call counts against the first. A step without `app` asserts that nothing was
// asked of the application. Posted work is not run here.
void play(window& w, const std::vector<step>& steps) {
  for (const auto& s : steps) {
    s.event(w.core);
    EXPECT_EQ(w.take(), s.window) << s.what;
    EXPECT_EQ(take_app_actions(), s.app) << s.what;
  }
}

}  // namespace fake
}  // namespace webshell::detail
