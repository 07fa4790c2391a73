// Downloads in the GTK backend: every download asks where to save it, and never destroys a file.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace webshell::detail {

// From now on every download of `session` shows a save dialog over its web view's window. Call
// once per session.
void watch_downloads(WebKitNetworkSession* session);

// Cancels every download still running or waiting for its dialog, when the program ends: each one
// removes its partial file (see the "finished" handler) and writes nothing.
void cancel_downloads();

// Lets downloads tell which navigations of `view` the user started and which were the window's own
// document: a frame of another origin than the page (`page_origin` gives the origin of the document
// the view shows) may not start a download without a user gesture. Responses the view cannot show
// become downloads. Call once per web view, before the view's other "decide-policy" handlers are
// connected.
void watch_frame_navigations(WebKitWebView* view, std::function<std::string()> page_origin);

}  // namespace webshell::detail
