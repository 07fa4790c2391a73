// What the GTK backend's files share: the records of windows and of the application, and the
// functions one file calls in another. backend.cpp runs the application and creates windows (the
// core's seam, backend.hpp); app_objects.cpp holds the application's side (menu, actions, keys,
// closing); web_objects.cpp the web view's (asset origin, navigation and links, failed loads, the
// bridge channel, developer tools). The macOS backend is laid out the same way.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/core.hpp"
#include "support/handle.hpp"

namespace webshell::detail {

template <class T>
using g_object_ptr = support::ref_ptr<T, g_object_ref, g_object_unref>;
// The script message reply is a boxed type with its own reference count, not a GObject.
using reply_ptr = support::ref_ptr<WebKitScriptMessageReply, webkit_script_message_reply_ref,
                                   webkit_script_message_reply_unref>;
using g_char_ptr = support::handle<char, g_free>;

// One window of the shell and what the bridge needs to know about its web view.
struct window_record {
  app_state* state = nullptr;
  std::string label;
  std::string webview_label;
  GtkWindow* window = nullptr;    // owned by GTK (the application keeps it)
  WebKitWebView* view = nullptr;  // owned by the window
  std::string committed_url;      // the document the web view shows now
  std::string committed_origin;   // its origin, as the document itself reports it
  bool committed_local = false;   // an asset-origin document that the shell put there
  bool navigating = false;        // a provisional load is under way
  bool shell_load = false;        // the next navigation decision is for a load the shell started
  bool leaving = false;           // closing: the page is being navigated away (see ask_page_to_close)
  bool next_local = false;        // the navigation allowed last goes to a local document
  // Failed loads: the address that failed, whether the error page is on its way or showing, and
  // the pending automatic retry with its back-off.
  std::string failed_uri;
  bool error_pending = false;
  bool showing_error = false;
  guint retry_source = 0;
  guint retry_seconds = 0;
  // Crashes of the web process since the last document that loaded normally.
  int crashes = 0;
  bool crash_reload = false;

  window_record() = default;
  window_record(const window_record&) = delete;
  window_record& operator=(const window_record&) = delete;
  ~window_record() {
    if (retry_source != 0) g_source_remove(retry_source);
  }
};

struct backend_data {
  GtkApplication* gtk_app = nullptr;
  WebKitNetworkSession* session = nullptr;  // website data and downloads of every web view (owned)
  const std::function<void()>* on_ready = nullptr;
  std::vector<std::unique_ptr<window_record>> windows;
  bool scheme_registered = false;
  bool watching_network = false;  // see show_error: the monitor is started by the first failed load
  int exit_code = 0;
  bool quitting = false;
};

// backend.cpp: ends the event loop with `code` (once; later calls do nothing).
void quit_with(app_state& state, int code);

// app_objects.cpp: the application's actions, keys and menu, and what happens when a window goes.
void connect_application(app_state& state);
// app_objects.cpp: the window's icon and closing (the page is asked first).
void connect_window(window_record& rec);
// app_objects.cpp: after the loop, the end in order: downloads still running are cancelled, the
// pages still open are left and their web processes ended, and the engine's processes are given
// (at most a few seconds) to write the website data and end.
void finish_closing(app_state& state);

// web_objects.cpp: the bridge channel, the asset origin, navigation decisions, links out, failed
// loads and (development builds) the inspector and console, for the web view of `rec` whose
// content manager is `manager`. Fails when the channel cannot be registered.
[[nodiscard]] support::result<void> connect_web_view(window_record& rec, WebKitUserContentManager* manager);
// web_objects.cpp: loads the failed address again (Retry, Reload on the error page).
void retry_now(window_record& rec);

}  // namespace webshell::detail
