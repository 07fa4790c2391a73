// What the GTK backend's files share: the records of windows and of the application, and the
// functions one file calls in another. backend.cpp is the core's seam (backend.hpp) and creates
// windows; app_objects.cpp holds the application's side (menu, actions, keys, closing);
// web_objects.cpp the web view's (asset origin, the engine's events, the bridge channel, developer
// tools); downloads.cpp the save dialogs. Every decision is the core's (common/window.hpp): these
// files report what GTK and WebKit tell and carry out what the core asks. The macOS backend is laid
// out the same way.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core.hpp"
#include "common/window.hpp"
#include "support/handle.hpp"

namespace webshell::detail {

template <class T>
using g_object_ptr = support::ref_ptr<T, g_object_ref, g_object_unref>;
// The script message reply is a boxed type with its own reference count, not a GObject.
using reply_ptr = support::ref_ptr<WebKitScriptMessageReply, webkit_script_message_reply_ref,
                                   webkit_script_message_reply_unref>;
using g_char_ptr = support::handle<char, g_free>;

// One window of the shell: its toolkit objects, and the core that decides for it.
struct window_record final : window_port {
  window_record(app_state& app, std::string label, std::string webview_label, window_core* opener = nullptr)
      : state(&app), core(app, *this, std::move(label), std::move(webview_label), opener) {}
  window_record(const window_record&) = delete;
  window_record& operator=(const window_record&) = delete;
  ~window_record() {
    for (const guint source : timers) {
      if (source != 0) g_source_remove(source);
    }
    if (shown_dialog != nullptr) webkit_script_dialog_unref(shown_dialog);
    if (find_style != nullptr) webkit_user_style_sheet_unref(find_style);
  }

  // window_port
  void load(const std::string& url) override;
  void reload() override;
  void show_error_page(const std::string& html, const std::string& address) override;
  void set_timer(window_timer which, std::chrono::milliseconds after) override;
  void dismiss_dialog() override;
  void hide() override;
  void set_title(const std::string& title) override;
  void present(const std::string& activation_token) override;
  void destroy() override;
  void run_script(const std::string& source) override;
  void evaluate(const std::string& body, std::function<void(std::optional<std::string>)> done) override;
  bool can_ask_page() override;
  // The comforts (comforts.cpp).
  void go_back() override;
  void go_forward() override;
  void reload_from_network() override;
  void edit(editing e) override;
  void set_full_screen(bool on) override;
  void show_find_bar(bool shown) override;
  void find(const std::string& text, find_step step, std::uint64_t search) override;
  void show_find_count(const std::string& text) override;
  void show_print_dialog() override;
  std::optional<std::string> application_for(const std::string& scheme) override;
  void ask(const question& q) override;  // permissions.cpp
  void download(const std::string& url) override;
  void show_download(std::uint64_t id, const std::optional<download_notice>& notice) override;

  app_state* state;
  GtkWindow* window = nullptr;                 // owned by GTK (the application keeps it)
  WebKitWebView* view = nullptr;               // owned by the window
  WebKitWebView* opener_view = nullptr;        // a popup's opener's (which outlives it)
  guint timers[2] = {0, 0};                    // by window_timer
  WebKitScriptDialog* shown_dialog = nullptr;  // the page's dialog last shown to the user
  // The engine shows the error page as "alternate" content whose commit looks like any other: the
  // next commit after show_error_page is that page.
  bool error_page_loading = false;
  // comforts.cpp: what lies over the web view (owned by the window): the find bar with its entry
  // and count, and the download notices, each download's row by its id.
  GtkWidget* find_bar = nullptr;
  GtkWidget* find_entry = nullptr;
  GtkWidget* find_count = nullptr;
  WebKitUserStyleSheet* find_style = nullptr;  // while the find bar shows (see show_find_bar)
  GtkWidget* download_list = nullptr;
  std::map<std::uint64_t, GtkWidget*> download_rows;
  // The core's search that the engine's find controller works on (its counts name no search).
  std::uint64_t find_search = 0;
  window_core core;  // last: it registers itself with the application as soon as it exists
};

struct backend_data {
  GtkApplication* gtk_app = nullptr;
  WebKitNetworkSession* session = nullptr;  // website data and downloads of every web view (owned)
  const std::function<void()>* on_ready = nullptr;
  std::vector<std::unique_ptr<window_record>> windows;
  bool scheme_registered = false;
  bool engine_compositing_off = false;  // the web views paint without compositing (see configure)
};

// The record of `view`'s window, or nothing.
[[nodiscard]] window_record* record_of_view(const app_state& state, WebKitWebView* view);

// backend.cpp: a popup that a page of `opener` opens (see window_core::new_window_requested) for
// `target`: its web view, which the engine loads, or nothing. `if_sized`: it opens only when the
// page asked for a size of its own, which the engine tells once the view is ready to show.
[[nodiscard]] WebKitWebView* open_popup(window_record& opener, const std::string& target, bool if_sized);

// instance.cpp: whether this start is the application's running copy (true), or handed over to the
// one already running (false), which it asked to come forward. Call before anything else starts.
[[nodiscard]] support::result<bool> claim_instance(app_state& state, const std::string& id);

// app_objects.cpp: the application's actions, keys and menu, and what happens when a window goes.
void connect_application(app_state& state);
// app_objects.cpp: the window's icon, closing and the user's input.
void connect_window(window_record& rec);
// app_objects.cpp: after the loop, the end in order: downloads still running are cancelled, the
// pages still open are left and their web processes ended, and the engine's processes are given
// (at most a few seconds) to write the website data and end.
void finish_closing(app_state& state);

// comforts.cpp: the shell's own dialog `dialog` never opens the toolkit's inspector (Ctrl+Shift+I
// and Ctrl+Shift+D, which the toolkit's settings enable by default).
void keep_inspector_away(GtkWindow* dialog);
// comforts.cpp: the window's content (the web view, and over it the find bar and the download
// notices), and the comforts' toolkit events for `rec`: mouse buttons, full screen, printing, the
// shell's own context menu, spelling. Returns the widget that is the window's child.
[[nodiscard]] GtkWidget* connect_comforts(window_record& rec);
// comforts.cpp: the accelerator a menu item of `c` shows ("<Control>p"), from the core's table of
// keys; empty for a command without one. Shown only: the keys reach the window as key presses.
[[nodiscard]] std::string menu_accelerator(window_command c);
// comforts.cpp: the shell's command for the key press that `controller` handles, from the core's
// table of keys; nothing for any other key.
[[nodiscard]] std::optional<window_command> shell_key(GtkEventController* controller);

// permissions.cpp: the engine's permission requests and queries, and notifications, for the web
// view of `rec`.
void connect_permissions(window_record& rec);
// permissions.cpp: a click on any notification the shell showed (a service worker's too, which the
// engine tells nothing of) brings the window forward. Once, when the application has started.
void watch_notification_clicks(app_state& state);

// web_objects.cpp: the bridge channel, the asset origin, the engine's navigation and load events
// and (development builds) the inspector and console, for the web view of `rec` whose content
// manager is `manager`. Fails when the channel cannot be registered.
[[nodiscard]] support::result<void> connect_web_view(window_record& rec, WebKitUserContentManager* manager);

}  // namespace webshell::detail
