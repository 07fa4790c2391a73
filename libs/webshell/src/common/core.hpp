// What the platform-neutral core offers the backends (src/gtk, src/cocoa): the state of the one
// running application and the decisions that do not depend on the toolkit (bridge calls, the asset
// origin, where links go, the error page, quitting). window.hpp holds each window's behaviour;
// backend.hpp is the other direction. Main thread only, except where a member says otherwise.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/bridge.hpp"
#include "common/downloads.hpp"
#include "common/permissions.hpp"
#include "webshell/app.hpp"
#include "webshell/context.hpp"

namespace webshell::detail {

// Where a message came from, as the backend knows it (never as the page claims it).
struct call_site {
  std::string window_label;
  std::string webview_label;
  std::string committed_url;  // URL of the document committed in the web view
  // That document's origin, as document_origin() gives it; empty while no document speaks for the
  // web view (the error page, after a crash), which no message names.
  std::string committed_origin;
  // The committed document is on the asset origin and the shell put it there (see
  // asset_navigation_allowed): a local page. An asset-origin document that got there any other
  // way is judged as a remote page, which no remote pattern admits.
  bool local = false;
};

// Delivers the encoded reply envelope to the calling document. Runs on the main thread only.
using deliver_fn = std::function<void(std::string envelope)>;

// Shared by a reply and whatever holds it; the last owner may go on any thread.
struct reply_state {
  explicit reply_state(deliver_fn d);  // on the main thread
  ~reply_state();
  void answer(std::string envelope);

  std::atomic<bool> answered{false};
  std::unique_ptr<deliver_fn> deliver;  // handed to the main thread, as a pointer, when answered
};

// The badge on the application's icon (the Dock tile, the launcher's count): none, a flag without a
// number, or a count.
struct app_badge {
  bool shown = false;
  std::optional<std::uint64_t> count;  // shown without one: a flag
  friend bool operator==(const app_badge&, const app_badge&) = default;
};

struct backend_data;  // owned by the backend
enum class question_answer;
class window_core;  // window.hpp

using clock_fn = std::chrono::steady_clock::time_point (*)();

struct app_state {
  bridge::launch_key key;
  setup_hook setup;
  command_handler handler;
  run_event_handler on_event;
  context ctx;
  std::unique_ptr<app> handle;
  backend_data* backend = nullptr;
  // The program that hands addresses to the desktop (links out; Linux only, macOS asks NSWorkspace).
  std::string opener;
  // Names of the website-data directories of earlier versions (Linux; see adopt_earlier).
  std::vector<std::string> earlier_data_names;
  // Test builds: the engine's made-up capture devices instead of real ones.
  bool made_up_capture_devices = false;
  // The user's answers to the questions of pages, in answers_file() of `data_home` (the platform's
  // directory for the user's application data, which the backend gives when it builds).
  answers remembered;
  std::string data_home;
  // The last question of the shell's (see question), across windows; the last notification shown.
  std::uint64_t last_question = 0;
  // The badge the application's icon shows, and the window whose document set it.
  app_badge badge;
  const window_core* badge_owner = nullptr;
  std::uint64_t last_notification = 0;

  // Every open window, oldest first; the backend owns their records.
  std::vector<window_core*> windows;
  // A later start handed over to the copy already running: this one ends at once, with 0.
  bool handed_over = false;
  // The loop is ending (once) with `exit_code`.
  bool quitting = false;
  int exit_code = 0;
  bool watching_network = false;
  // Every download of the application (downloads.hpp).
  download_tracker downloads;
  // The user's last real input (a click or key press) and whether a hand-over to the desktop used it.
  std::chrono::steady_clock::time_point last_input{};
  bool input_used = true;
  clock_fn now = &std::chrono::steady_clock::now;
};

// --- The application's events (the backends report them).

// Ends the event loop with `code`, once; later calls do nothing. Nobody is asked.
void app_quit(app_state& state, int code);
// Quit: every window is asked to close (see window_core::close_requested); the last one to go
// ends the application. Without windows it ends at once.
void app_quit_requested(app_state& state);
// The window labelled `label`, or nothing.
[[nodiscard]] window_core* app_find_window(const app_state& state, std::string_view label);
// The network is usable again: every window that shows the error page tries again at once.
void app_network_back(app_state& state);
// Starts watching the network (once): the first failed load does, not the start, which should not
// wait for the system's answer.
void app_watch_network(app_state& state);
// A later start of the application asked this one to come forward (or the user asked the desktop
// to show it): the application's first window is shown in front of the user's other windows, with
// the activation token that the later start was launched with (empty: none).
void app_activated(app_state& state, const std::string& activation_token);
// The user forgets every answer given to the questions of pages.
void app_forget_answers(app_state& state);
// Reads the user's answers from their file in state.data_home (see answers_file); none without one.
void app_open_answers(app_state& state);
// The user clicked the shell's notification `identifier` (see window_core::notification_message):
// its window comes forward, and the document that showed it, if it is still there, hears the click.
void app_notification_clicked(app_state& state, const std::string& identifier);
// The user answered question `id` (see window_port::ask), in whichever window it was asked.
void app_question_answered(app_state& state, std::uint64_t id, question_answer answer);
// A real click or key press of the user in a window of the shell (not one a page made up).
void app_user_input(app_state& state);
// Whether a navigation, new window or download that the engine reports with `engine_gesture`
// (its own word that the user started it) counts as the user's: only when the engine says so and
// the user's last real input (app_user_input) came within k_input_window. An engine's word alone
// is not enough: a page's scripted click on a link (a.click()) can pass for the user's in it, but
// no page can make the real input that must come shortly before.
[[nodiscard]] bool app_user_gesture(const app_state& state, bool engine_gesture);
// Hands `address` to the desktop (the user's browser, mail or telephone handler), at most once per
// real input of the user and only shortly after it: a page cannot open a thousand programs with
// one click, nor any without one.
void app_open_outside(app_state& state, const std::string& address);

// How long after a real input of the user a page may hand one address to the desktop, and an
// engine's gesture still counts as the user's.
inline constexpr std::chrono::milliseconds k_input_window{2000};

// --- Activation tokens: what lets a window come forward, or a program started from the shell show
// its window in front, on a desktop that guards the keyboard focus (xdg-activation under Wayland,
// the startup notification id under X11). The desktop gives one for an action of the user's (a
// launcher's start, a click on a notification); a window presented with it may take the focus.

// `text` when it is a token as desktops make them: 1 to 255 printable ASCII characters, no spaces;
// nothing otherwise (a token travels in a one-line message and in a program's environment).
[[nodiscard]] std::optional<std::string> activation_token(std::string_view text);
// The token a later start hands over to the running copy, from the later start's environment: the
// launcher's Wayland token (XDG_ACTIVATION_TOKEN) first, else its startup notification id
// (DESKTOP_STARTUP_ID); either may be null. Empty when neither is a token.
[[nodiscard]] std::string launch_token(const char* xdg_activation_token, const char* desktop_startup_id);
// The one line that a later start sends to the running copy: "activate", a space and the token
// when there is one, and a newline.
[[nodiscard]] std::string hand_over_message(const std::string& activation_token);
// Reads a hand-over line (without its newline): the token it carries (empty: none), or nothing when
// the line is no hand-over, or carries something that is not a token.
[[nodiscard]] std::optional<std::string> read_hand_over(std::string_view line);
// The longest hand-over line, its newline included.
inline constexpr std::size_t k_max_hand_over = 8 + 1 + 255 + 1;

// Writes "webshell: {text}" as one line to standard error.
void say(std::string_view text) noexcept;

// `address` as a log line shows it: at most 200 bytes (longer ones cut, with "..."), control
// characters as "?".
[[nodiscard]] std::string loggable_address(std::string_view address);

// The scheme and host of the asset origin: webshell://localhost/...
inline constexpr std::string_view k_asset_scheme = "webshell";
inline constexpr std::string_view k_asset_host = "localhost";

// What the asset origin answers for one request: the decompressed bytes and their media type.
struct served_asset {
  std::string body;
  std::string_view media_type;
};

// Answers a request for `request_url` on the asset origin. A path names an asset; a directory
// gets its index.html; anything else the frontend's index.html, so a single-page application can
// route on the client. Nothing for another host or when no asset answers.
[[nodiscard]] std::optional<served_asset> serve_asset_request(const app_state& state,
                                                              std::string_view request_url);

// What a backend's engine lacks, which the shell's own scripts then give (see window_scripts).
struct engine_gaps {
  bool popups_share_scripts = false;   // a popup runs its opener's scripts (see window_only_script)
  bool no_permission_frames = false;   // permission requests name no frame (foreign_frames_script)
  bool no_page_notifications = false;  // pages get no notifications of the shell's (notifications_script)
  bool no_permission_answers =
      false;                    // navigator.permissions.query knows nothing of them (permissions_script)
  bool no_print_event = false;  // window.print() is not reported (print_script)
  bool no_menu_target = false;  // the context menu does not say what it was opened on (menu_target_script)
};

// One script the shell adds to a web view at document start: in the top frame or every frame, in
// the page's script world or the shell's own (which the page's scripts cannot reach).
struct window_script {
  std::string source;
  bool all_frames = false;
  bool shell_world = false;
};

// Every script a window of the application gets, in order: the global script interface (when the
// application has it), what the engine lacks (`gaps`), the console forwarder (development builds),
// then the application's own init scripts. A backend installs exactly these.
[[nodiscard]] std::vector<window_script> window_scripts(const app_state& state,
                                                        const std::vector<init_script>& application,
                                                        const engine_gaps& gaps);
// Every script a popup gets (none of the window's: no bridge, no marker).
[[nodiscard]] std::vector<window_script> popup_scripts(const engine_gaps& gaps);

// For an engine that does not report a page's window.print(): a script for the window's document
// that reports each call to k_print_channel.
[[nodiscard]] std::string print_script();
inline constexpr std::string_view k_print_channel = "webshellPrint";
// Find in page where the engine has no count of its own: function bodies for the shell's script
// world, one that counts the matches of its argument `text` (at most one more than
// k_max_find_matches), one that moves the search's start to the match shown now.
[[nodiscard]] std::string find_count_script();
[[nodiscard]] std::string_view find_start_script();

// The global script interface with the per-launch key and the message channel name substituted.
[[nodiscard]] std::string global_script(const app_state& state);

// `source` as a script of a window's own documents: it does nothing in a popup opened from the
// window, where an engine runs the window's scripts too, since a popup shares its opener's content
// (WebKitGTK gives a popup its opener's content manager whatever the view was made with, and its
// messages reach the opener's channel). A popup is told by what the engine made it with, and its
// page cannot change: no toolbar and no address bar (the application's windows have both).
[[nodiscard]] std::string window_only_script(std::string_view source);

// For a backend whose engine does not say which frame a permission request comes from: a script
// for every frame that refuses, in frames of another origin than the window's document, whatever
// would ask the user.
[[nodiscard]] std::string_view foreign_frames_script();

// For a backend whose engine offers pages no notifications of the shell's (WKWebView has its own,
// which refuses every page): a script for the window's document, run before the page's, that gives
// it a standard Notification object in every case, and answers navigator.permissions.query about
// notifications from it. It posts to k_notifications_channel (see window_core::notification_message)
// and fires a notification's click when the core runs notification_click_script(id) there.
[[nodiscard]] std::string notifications_script();
[[nodiscard]] std::string notification_click_script(std::string_view id);
inline constexpr std::string_view k_notifications_channel = "webshell_notifications";

// For a backend whose engine's context menu does not say what it was opened on: a script for every
// frame, in the shell's own script world, that posts to k_menu_channel, in that world, what the
// user right-clicked ({link, image, media}: addresses, each empty when there is none), which the
// backend reports with window_core::context_menu_target.
[[nodiscard]] std::string menu_target_script();
inline constexpr std::string_view k_menu_channel = "webshell_menu";

// For a backend whose engine's navigator.permissions.query does not know the shell's answers: a
// script for every frame, in the page's world, that asks k_permissions_channel ({name}, answered
// with "granted", "denied" or "prompt" as window_core::permission_query gives it for the posting
// frame's origin) about the camera and the microphone, and the engine's own query about the rest.
[[nodiscard]] std::string permissions_script();
inline constexpr std::string_view k_permissions_channel = "webshell_permissions";

// For a backend whose engine offers pages no badge: a script for the window's document that gives
// it navigator.setAppBadge and clearAppBadge (js/badge.js), which post {key, origin, badge} to
// k_badge_channel, `badge` being "flag", "0" (none) or the count; see window_core::badge_message.
[[nodiscard]] std::string badge_script(const app_state& state);
// The application's icon shows `badge`, set by a document of `owner` (nothing: none).
void app_show_badge(app_state& state, const window_core* owner, const app_badge& badge);
inline constexpr std::string_view k_badge_channel = "webshell_badge";

// Name of the script message channel that the global script posts to.
inline constexpr std::string_view k_channel = "webshell";

// True when `key` is this launch's bridge key, compared in constant time. Backends ask this before
// they read anything else of a message, and drop a message without the right key unanswered:
// whoever sent it is not the global script interface of a top-level document.
[[nodiscard]] bool accepts_key(const app_state& state, std::string_view key) noexcept;

// Whether a call of `command` sent by a document of origin `origin` is admitted in the web view of
// `site`: `origin` must be that of the committed document (a document that has gone since it
// posted is not judged as its successor), and the access policy must admit the command for it.
[[nodiscard]] bool caller_admitted(const app_state& state, const call_site& site, std::string_view origin,
                                   std::string_view command);
// Whether the access policy admits any command at all for the committed document of `site`.
[[nodiscard]] bool page_admitted(const app_state& state, const call_site& site);
// Those of `origins` whose pages the access policy admits in one of the application's windows (in
// "main" while none is open): only their remembered answers are given to an engine that applies
// them by itself, since a refused page is never asked, and an answer for it in the file is none
// the user gave.
[[nodiscard]] std::vector<std::string> admitted_origins(const app_state& state,
                                                        const std::vector<std::string>& origins);

// Runs one call whose JSON text is `text`, sent by a document of origin `origin`: decodes it
// strictly (a malformed one fails with its reason), refuses it unless caller_admitted, and runs a
// built-in command or the application's handler. `deliver` is called exactly once.
void handle_call(app_state& state, std::string_view origin, std::string_view text, const call_site& site,
                 deliver_fn deliver);

// The origin that a document at `url` reports as location.origin: scheme "://" host, with the port
// when it is not the scheme's default; "null" when the URL has no host or does not parse.
[[nodiscard]] std::string document_origin(std::string_view url);

// Whether the web view may go to `target` when its committed document is `site`: a remote page
// must not be able to make the window show an asset-origin document that would then be judged as
// local. Navigations to the asset origin are allowed when the shell itself started them
// (`shell_started`) or when the committed document is a local one; every other target is allowed.
[[nodiscard]] bool asset_navigation_allowed(std::string_view target, bool shell_started,
                                            bool committed_local);

// True when `url` is on the asset origin.
[[nodiscard]] bool is_asset_origin(std::string_view url);

// Where an address that a page asks for goes (see route_link).
struct link_route {
  enum class kind { window, outside, refused };
  kind route = kind::refused;
  std::string address;  // for `outside`: the serialized URL, the one argument the opener gets
};

// Routes `target`, asked for by a page either as a navigation of its own window or as a new
// window (`new_window`: target=_blank, window.open). New windows never open in the shell: http and
// https addresses go to the user's browser. mailto: and tel: go to the system's handler either way.
// The window itself shows what the engine can show (http, https, about, data, blob, file and the
// asset origin, which asset_navigation_allowed guards further); every other scheme, and every
// address that does not parse, is refused and the current document stays.
[[nodiscard]] link_route route_link(std::string_view target, bool new_window);

// Why the window could not show a document.
enum class load_failure { cannot_connect, name_not_found, offline, certificate, crashed, other };

// The compiled-in error page for a load of `address` that failed for `why`: the reason in plain
// words and a Retry button that loads `address` again. Backends show it without an origin of its
// own (an opaque one), so that no bridge call from it is ever admitted, as another origin or as
// the failed address.
[[nodiscard]] std::string error_page(const app_state& state, load_failure why, std::string_view address);

// Seconds until the next automatic retry of a failed load: 2 after the first failure, each later
// one twice the one before (`previous`, 0 when there was none), up to a minute.
[[nodiscard]] unsigned next_retry_seconds(unsigned previous);

#ifdef WEBSHELL_DEVELOPER_TOOLS
// Development builds: console messages on standard error. Each frame gets the document-start
// script, which posts every console message to the channel `k_console_channel`; the backend writes
// console_line(text) for each, with the page's control characters shown as "?", so that a page
// cannot move the terminal's cursor, colour what follows or start a line of its own.
inline constexpr const char* k_console_channel = "webshell_console";
[[nodiscard]] std::string console_script();
[[nodiscard]] std::string console_line(std::string_view text);
#endif

// The reply envelope of a built-in command (the application-information module), or nothing when
// `command` is not one.
[[nodiscard]] std::optional<std::string> run_builtin(const app_state& state, std::string_view command);

// Writes "webshell: {where}: {what}" to standard error (see guarded).
void report_exception(const char* where, const char* what) noexcept;

// Runs `f` where a C library or the toolkit called us: an exception must not unwind into their
// frames, so it ends here, reported on standard error with `where`, and a value-initialised result
// (false, nullptr, 0) is returned instead.
template <class F>
auto guarded(const char* where, F&& f) noexcept -> std::invoke_result_t<F> {
  try {
    return std::forward<F>(f)();
  } catch (const std::exception& e) {
    report_exception(where, e.what());
  } catch (...) {
    report_exception(where, "unknown exception");
  }
  if constexpr (!std::is_void_v<std::invoke_result_t<F>>) return {};
}

}  // namespace webshell::detail
