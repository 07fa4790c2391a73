// The seam between the platform-neutral core and a platform backend (src/gtk, src/cocoa).
// Each backend implements these functions in its own files; nothing above this line knows
// which toolkit runs the windows.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "webshell/app.hpp"

namespace webshell::detail {

struct app_state;

// Runs `fn` on the main thread, from any thread. The closure is freed even if it never runs.
void post_to_main(std::function<void()> fn);

// Prepares the toolkit (must be on the process's main thread) and its default application menu.
[[nodiscard]] support::result<void> backend_build(app_state& state);

// Runs the event loop; calls `on_ready` once when it is ready. Returns the loop's exit code.
int backend_run(app_state& state, const std::function<void()>& on_ready);

// True when a window labelled `label` is open.
[[nodiscard]] bool backend_has_window(const app_state& state, std::string_view label);

// Creates a window with one web view, the bridge and the asset origin attached.
[[nodiscard]] support::result<window_handle> backend_create_window(app_state& state, window_options options);

// Ends the event loop with `code`.
void backend_quit(app_state& state, int code);

// From now on SIGTERM and SIGINT end the event loop with 0, on the main thread, without asking the
// run-event handler (a termination signal is not refused). Called once, before the loop runs.
void backend_watch_termination(app_state& state);

}  // namespace webshell::detail
