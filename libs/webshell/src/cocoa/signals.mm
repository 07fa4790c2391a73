// Termination signals on macOS. SIGTERM (`kill`, a service manager) and SIGINT (Ctrl+C in a
// terminal) end the run as Quit does, so that the program leaves through its ordinary exit path,
// which ends whatever the application still has running (the installer's children), with status 0.
// Dispatch sources deliver them on the main queue, so nothing runs inside a signal handler.
#import <dispatch/dispatch.h>

#include <signal.h>

#include "common/backend.hpp"
#include "common/core.hpp"

namespace webshell::detail {
namespace {

// The sources live as long as the process.
dispatch_source_t g_sources[2];

}  // namespace

void backend_watch_termination(app_state& state) {
  app_state* const s = &state;
  const int signals[2] = {SIGTERM, SIGINT};
  for (int i = 0; i < 2; ++i) {
    // A dispatch source only reports a signal; ignored, it no longer ends the process at once.
    ::signal(signals[i], SIG_IGN);
    dispatch_source_t source = dispatch_source_create(
        DISPATCH_SOURCE_TYPE_SIGNAL, static_cast<unsigned long>(signals[i]), 0, dispatch_get_main_queue());
    if (source == nil) {
      ::signal(signals[i], SIG_DFL);
      continue;
    }
    dispatch_source_set_event_handler(source, ^{
      app_quit(*s, 0);
    });
    dispatch_resume(source);
    g_sources[i] = source;
  }
}

}  // namespace webshell::detail
