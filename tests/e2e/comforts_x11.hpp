// Helpers of the comforts' end-to-end tests: a window's full-screen state (on either display), and a
// drag of files from another program (an XDND source of the test's own, X11 only), as a file manager
// makes one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Whether the window manager shows `window` full screen (_NET_WM_STATE_FULLSCREEN; the
// compositor's full-screen mode).
[[nodiscard]] bool full_screen_state(unsigned long window);

// The window titled `title` at any depth below the root (a window manager puts each program's
// window into a frame of its own), once it is viewable; nothing after the harness's patience. Under
// Wayland any window of that title.
[[nodiscard]] std::optional<unsigned long> find_framed_window(const std::string& title);

// The size of the screen of the harness's display.
[[nodiscard]] std::pair<int, int> screen_size();

// What became of a drag of files onto a window.
struct drop_result {
  bool accepted = false;   // the window said it would take the drop where it was
  bool requested = false;  // it asked for the files (text/uri-list)
  bool finished = false;   // it told the source that the drop is done
};

// Drags the files named by `uris` (file:// addresses) from a source window of the test onto
// `window` at (x, y) of the window and drops them there, speaking the XDND protocol (version 5)
// as a file manager does: enter, a few positions as the pointer moves, drop, then the files as
// text/uri-list on request.
// Gives up after a few seconds without an answer.
drop_result drop_files(unsigned long window, int x, int y, const std::vector<std::string>& uris);

}  // namespace e2e
