// Termination signals on Linux. SIGTERM (a session ending, `kill`) and SIGINT (Ctrl+C in a
// terminal) end the event loop as Quit does, so that the program leaves through its ordinary exit
// path, which ends whatever the application still has running (the installer's children), with
// status 0. GLib delivers them to the main loop, so nothing runs inside a signal handler.
#include <glib-unix.h>
#include <signal.h>

#include "common/backend.hpp"
#include "common/core.hpp"

namespace webshell::detail {

void backend_watch_termination(app_state& state) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal_number,
        [](gpointer data) -> gboolean {
          app_quit(*static_cast<app_state*>(data), 0);
          return G_SOURCE_CONTINUE;
        },
        &state);
  }
}

}  // namespace webshell::detail
