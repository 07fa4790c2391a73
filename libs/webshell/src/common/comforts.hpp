// The everyday comforts of a desktop web application, the same on every platform: the commands
// the user gives the window with keys, mouse buttons and menus (back, forward, a reload from the
// network, full screen, find in page, print), what the find bar and the download notices say,
// the languages spelling is checked in, and which links may go to another application. The
// window's own part of each is in window_core (window.hpp, "Comforts"); this header holds what
// does not depend on a window. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webshell::detail {

// What the user asks of a window (see window_core::command), with a key (keys.hpp holds which),
// a mouse button or a menu. The page sees every key first: a backend reports a key's command only
// when the page did not handle the key (see window_core::key_left_by_page).
enum class window_command {
  back,                 // Alt+Left, mouse button 8; macOS ⌘[ and a swipe
  forward,              // Alt+Right, mouse button 9; macOS ⌘] and a swipe
  reload,               // Ctrl+R, F5; macOS ⌘R: on the error page, Retry
  reload_from_network,  // Ctrl+Shift+R, Shift+F5: the page again without the cache
  toggle_full_screen,   // F11; macOS View > Enter Full Screen
  find,                 // Ctrl+F; macOS ⌘F
  find_next,            // F3, Ctrl+G; macOS ⌘G
  find_previous,        // Shift+F3, Ctrl+Shift+G; macOS ⇧⌘G
  print,                // Ctrl+P; macOS ⌘P
  undo,                 // Ctrl+Z; macOS ⌘Z: the engine's own editing
  redo,                 // Ctrl+Shift+Z, Ctrl+Y; macOS ⇧⌘Z
  close_window,         // Ctrl+W; macOS ⌘W
  quit,                 // Ctrl+Q; macOS ⌘Q
};

// What the engine's own editing is asked to do (window_port::edit).
enum class editing { undo, redo };

// Which match of the find bar's text the page shows next.
enum class find_step { first, next, previous };

// Matches counted at most; more are shown as "1000+ matches".
inline constexpr unsigned k_max_find_matches = 1000;

// What the find bar says of `matches` (nothing: the text is empty, or not counted yet).
[[nodiscard]] std::string find_count_text(std::optional<unsigned> matches);

// The languages spelling is checked in: the user's, from the environment as the C library reads
// it (LANGUAGE, a list, when a locale is set at all; then LC_ALL, LC_MESSAGES, LANG), as
// "language_COUNTRY" without encoding or modifier, each once, in the user's order. "C" and
// "POSIX" name no language. `env` reads one variable (nullptr when unset).
[[nodiscard]] std::vector<std::string> spelling_languages(const std::function<const char*(const char*)>& env);
// Checked when none of the user's languages has a dictionary.
inline constexpr std::string_view k_fallback_spelling_language = "en_US";

// Whether a link to `target` may be offered to another application (the one the system has for
// its scheme), and that scheme, lower case: a scheme of the form RFC 3986 gives, other than those
// the window shows or refuses itself (http, https, file, about, data, blob, javascript, the asset
// origin's) and those that always go to the desktop (mailto, tel). Nothing otherwise.
[[nodiscard]] std::optional<std::string> app_link_scheme(std::string_view target);

// The name (without extension) a page printed to a file is offered under: its title made safe as a
// file name (see safe_download_name), "page" when it has none.
[[nodiscard]] std::string print_file_name(std::string_view title);

// One download as the window shows it while it runs and once it has ended.
struct download_notice {
  enum class state { running, done, failed };
  state now = state::running;
  std::string text;                // "report.txt — 40 %", "report.txt downloaded", ...
  std::optional<double> fraction;  // running: the part received, when the size is known
  bool offers_folder = false;      // done: a button opens the folder that holds the file
};

// What the window says of a download of `name` that has received `received` of `total` bytes
// (`total` 0: not known).
[[nodiscard]] download_notice download_running(std::string_view name, std::uint64_t received,
                                               std::uint64_t total);
[[nodiscard]] download_notice download_done(std::string_view name);
// `why` is shown as it is (the toolkit's words), after the name.
[[nodiscard]] download_notice download_failed(std::string_view name, std::string_view why);

// "1.5 MB", "812 kB", "20 bytes": a size in decimal units, as file managers show it.
[[nodiscard]] std::string size_text(std::uint64_t bytes);

// The address the desktop opens for the folder that holds the file at `path` (absolute):
// "file://" and the folder's path, percent-encoded; nothing for a path that is not absolute.
[[nodiscard]] std::optional<std::string> folder_address(std::string_view path);

}  // namespace webshell::detail
