// Downloads in the GTK backend: every download asks where to save it, and never destroys a file.
#pragma once

#include <webkit/webkit.h>

namespace webshell::detail {

struct app_state;

// From now on every download of `session` that the core allows shows a save dialog over its web
// view's window. Call once per session.
void watch_downloads(app_state& state, WebKitNetworkSession* session);

// Cancels every download still running or waiting for its dialog, when the program ends: each one
// removes its partial file (see the "finished" handler) and writes nothing.
void cancel_downloads();

}  // namespace webshell::detail
