// The seam between the platform-neutral core and a platform backend (src/gtk, src/cocoa): what a
// backend offers the core. Each backend implements these functions in its own files (and the
// core's tests a fake one); nothing above this line knows which toolkit runs the windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "webshell/app.hpp"

namespace webshell::detail {

struct app_state;
struct app_badge;
class window_core;

// Runs `fn` on the main thread, from any thread, inside guarded(). The closure is freed even if it
// never runs.
void post_to_main(std::function<void()> fn);

// Prepares the toolkit (must be on the process's main thread) and its default application menu.
[[nodiscard]] support::result<void> backend_build(app_state& state);

// Runs the event loop; calls `on_ready` once when it is ready. Returns once the loop has ended (see
// backend_end_loop); the exit code is state.exit_code.
void backend_run(app_state& state, const std::function<void()>& on_ready);

// After the loop and the application's exit event: lets the engine finish (the pages are left, the
// website data written) within a bounded time, and ends whatever of the engine is still running.
void backend_finish(app_state& state);

// How long the end waits for the pages still shown to be left (their pagehide and unload handlers),
// whatever they do.
inline constexpr std::chrono::milliseconds k_leave_time{1000};

// Creates a window with one web view, the bridge and the asset origin attached, and opens
// options.address in it.
[[nodiscard]] support::result<window_handle> backend_create_window(app_state& state, window_options options);

// Ends the event loop (app_quit calls it once).
void backend_end_loop(app_state& state);

// Hands `address` (a serialized URL) to the desktop's opener: the user's browser, mail or
// telephone handler. Never waits for it.
void backend_open_outside(app_state& state, const std::string& address);

// Starts watching the network; when it becomes usable again, the backend calls app_network_back.
void backend_watch_network(app_state& state);

// Every answer to the questions of pages is forgotten: what the engine still holds of them (the
// notification permissions it was given) is forgotten too.
void backend_answers_forgotten(app_state& state);

// Downloads (see download_tracker), each named by its number. Shows the toolkit's save dialog for
// download `id` over the window of `parent`, in `folder`, offering `name`, not modal; its answer is
// reported with app_save_dialog_answered.
void backend_show_save_dialog(app_state& state, std::uint64_t id, window_core& parent,
                              const std::string& folder, const std::string& name);
// Closes that dialog without reporting an answer (the download ended while it was open).
void backend_close_save_dialog(app_state& state, std::uint64_t id);
// The engine writes download `id` to `path` (a new, hidden file of the core's).
void backend_set_download_destination(app_state& state, std::uint64_t id, const std::string& path);
// Cancels download `id`: it writes nothing more. The core has forgotten it already.
void backend_cancel_download(app_state& state, std::uint64_t id);

// Notifications the backend shows itself (see window_core::notification_message). Asks the system
// whether the application may show notifications (asking the user once, where the system does) and
// tells `done`; shows notification `identifier` with `title` and `body` and tells `done` whether it
// shows (its click is reported with app_notification_clicked); removes it.
void backend_authorize_notifications(app_state& state, std::function<void(bool granted)> done);
void backend_show_notification(app_state& state, const std::string& identifier, const std::string& title,
                               const std::string& body, std::function<void(bool shown)> done);
void backend_remove_notification(app_state& state, const std::string& identifier);

// The application's icon shows `badge` from now on (macOS: the Dock tile's label; Linux: the
// launcher count that desktop docks read).
void backend_show_badge(app_state& state, const app_badge& badge);

// From now on SIGTERM and SIGINT end the event loop with 0, on the main thread, without asking the
// run-event handler (a termination signal is not refused). Called once, before the loop runs.
void backend_watch_termination(app_state& state);

}  // namespace webshell::detail
