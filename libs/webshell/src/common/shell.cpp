// The application's events: quitting, the network, the user's input and what it allows.
#include <algorithm>
#include <vector>

#include "common/backend.hpp"
#include "common/core.hpp"
#include "common/window.hpp"

namespace webshell::detail {

// Turns events of the whole application into changes of the shared `app_state` and calls to its
// windows or the backend. Quitting happens once: the first call sets the exit code and ends the
// loop, later ones change nothing. `app_user_input` records the time of an input, which
// `app_user_gesture` and `app_open_outside` then measure against.
void app_quit(app_state& state, int code) {
  if (state.quitting) return;
  state.quitting = true;
  state.exit_code = code;
  backend_end_loop(state);
}

void app_quit_requested(app_state& state) {
  if (state.windows.empty()) {
    app_quit(state, 0);
    return;
  }
  // Asking may close a window at once, which takes it off the list.
  const std::vector<window_core*> windows = state.windows;
  for (window_core* w : windows) {
    // The copy may point to windows already gone, since closing one can take its popups along;
    // each pointer is looked up in the live list before it is used.
    if (std::ranges::find(state.windows, w) != state.windows.end()) w->close_requested();
  }
}

window_core* app_find_window(const app_state& state, std::string_view label) {
  const auto it =
      std::ranges::find_if(state.windows, [label](const window_core* w) { return w->label() == label; });
  return it == state.windows.end() ? nullptr : *it;
}

void app_network_back(app_state& state) {
  const std::vector<window_core*> windows = state.windows;
  for (window_core* w : windows) w->network_back();
}

void app_watch_network(app_state& state) {
  // Each error page asks for this; the flag lets only the first request reach the backend.
  if (std::exchange(state.watching_network, true)) return;
  backend_watch_network(state);
}

void app_activated(app_state& state, const std::string& activation_token) {
  const auto it = std::ranges::find_if(state.windows, [](const window_core* w) { return !w->popup(); });
  if (it != state.windows.end()) (*it)->present(activation_token);
}

std::optional<std::string> activation_token(std::string_view text) {
  if (text.empty() || text.size() > 255) return std::nullopt;
  for (const char c : text) {
    // Spaces and control characters would break the one-line message of `hand_over_message`. Bytes
    // above 127 fail too, whether `char` is signed or not.
    if (c <= ' ' || c > '~') return std::nullopt;
  }
  return std::string(text);
}

std::string launch_token(const char* xdg_activation_token, const char* desktop_startup_id) {
  // An unusable first value does not hide a good second one.
  for (const char* given : {xdg_activation_token, desktop_startup_id}) {
    if (given == nullptr) continue;
    if (auto token = activation_token(given)) return *token;
  }
  return {};
}

namespace {
constexpr std::string_view k_hand_over = "activate";
}  // namespace

std::string hand_over_message(const std::string& activation_token) {
  std::string line(k_hand_over);
  if (!activation_token.empty()) line += " " + activation_token;
  return line + "\n";
}

std::optional<std::string> read_hand_over(std::string_view line) {
  if (line == k_hand_over) return std::string();
  // "activate abc" gives "abc"; "activated", "activate " and a line still ending in its newline
  // give nothing.
  if (!line.starts_with(k_hand_over) || line.size() <= k_hand_over.size() || line[k_hand_over.size()] != ' ')
    return std::nullopt;
  return activation_token(line.substr(k_hand_over.size() + 1));
}

void app_forget_answers(app_state& state) {
  state.remembered.forget_all();
  backend_answers_forgotten(state);
}

void app_open_answers(app_state& state) {
  const std::string file = answers_file(state.data_home, state.ctx.data->app.identifier);
  if (!file.empty()) state.remembered = answers(file);
}

void app_question_answered(app_state& state, std::uint64_t id, question_answer answer) {
  const std::vector<window_core*> windows = state.windows;
  for (window_core* w : windows) {
    // Ids are counted across the application, so one window at most knows this one. Stopping there
    // also leaves the copied pointers alone once the answer has run.
    if (w->question_answered(id, answer)) return;
  }
}

void app_user_input(app_state& state) {
  state.last_input = state.now();
  state.input_used = false;
}

bool app_user_gesture(const app_state& state, bool engine_gesture) {
  return engine_gesture && state.now() - state.last_input <= k_input_window;
}

void app_open_outside(app_state& state, const std::string& address) {
  const auto now = state.now();
  // One input opens one address: the second call is refused until `app_user_input` clears the
  // flag.
  if (state.input_used || now - state.last_input > k_input_window) {
    say("did not open " + loggable_address(address) + ": the user did not ask for it");
    return;
  }
  state.input_used = true;
  backend_open_outside(state, address);
}

}  // namespace webshell::detail
