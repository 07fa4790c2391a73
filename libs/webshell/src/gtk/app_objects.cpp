// The application's side of the GTK backend: the default menu with its actions and keys, the
// window's icon, the user's input and closing, reported to the core; and the end of the run, which
// lets the engine finish writing the user's data before the process ends.
// Callbacks that run C++ that can throw keep exceptions inside (see guarded); the rest only call C.
#include <glib/gstdio.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/backend.hpp"
#include "gtk/downloads.hpp"
#include "gtk/gtk_objects.hpp"
#include "support/processes.hpp"

namespace webshell::detail {
namespace {

void set_default_icon(GtkWidget* widget, gpointer user_data) {
  auto* state = static_cast<app_state*>(user_data);
  const auto& icon = state->ctx.data->default_icon;
  if (icon.rgba.empty() || icon.width == 0) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  g_autoptr(GBytes) pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  g_autoptr(GdkTexture) texture =
      gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height), GDK_MEMORY_R8G8B8A8,
                             pixels, icon.width * 4);
  GList list{texture, nullptr, nullptr};
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), &list);
}

window_record* active_record(backend_data& b) {
  GtkWindow* active = gtk_application_get_active_window(b.gtk_app);
  for (const auto& w : b.windows) {
    if (w->window == active) return w.get();
  }
  return nullptr;
}

WebKitWebView* active_view(backend_data& b) {
  window_record* rec = active_record(b);
  return rec ? rec->view : nullptr;
}

// The page closed itself (window.close(), which the engine allows only for windows a script opened).
void on_page_closed(WebKitWebView*, gpointer user_data) {
  guarded("page closed", [&] { static_cast<window_record*>(user_data)->core.page_closed(); });
}

// The window manager's close button and Ctrl+W (gtk_window_close) come here: the window stays
// until the core closes it.
gboolean on_close_request(GtkWindow*, gpointer user_data) {
  guarded("close", [&] { static_cast<window_record*>(user_data)->core.close_requested(); });
  return TRUE;
}

void on_window_removed(GtkApplication*, GtkWindow* window, gpointer user_data) {
  guarded("window removed", [&] {
    auto* state = static_cast<app_state*>(user_data);
    auto& ws = state->backend->windows;
    const auto it = std::ranges::find_if(ws, [window](const auto& w) { return w->window == window; });
    if (it == ws.end()) return;
    std::unique_ptr<window_record> gone = std::move(*it);
    ws.erase(it);
    gone->core.closed();
  });
}

// A real press of a key or a mouse button in the window: input the user made, which no page can.
void on_user_input(app_state& state) {
  guarded("input", [&] { app_user_input(state); });
}

struct edit_action {
  const char* name;
  const char* command;
};
constexpr edit_action k_edit_actions[] = {
    {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO},
    {"cut", WEBKIT_EDITING_COMMAND_CUT},     {"copy", WEBKIT_EDITING_COMMAND_COPY},
    {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

void install_default_menu(app_state& state) {
  GtkApplication* gtk_app = state.backend->gtk_app;
  auto add = [&](const char* name, GCallback cb, gpointer data) {
    g_autoptr(GSimpleAction) action = g_simple_action_new(name, nullptr);
    g_signal_connect(action, "activate", cb, data);
    g_action_map_add_action(G_ACTION_MAP(gtk_app), G_ACTION(action));
  };
  add("quit", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
        guarded("quit", [d] { app_quit_requested(*static_cast<app_state*>(d)); });
      }),
      &state);
  add("close-window", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
        auto* s = static_cast<app_state*>(d);
        if (GtkWindow* w = gtk_application_get_active_window(s->backend->gtk_app)) gtk_window_close(w);
      }),
      &state);
  for (const auto& e : k_edit_actions) {
    add(e.name, G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer d) {
          auto* s = static_cast<app_state*>(d);
          const char* name = g_action_get_name(G_ACTION(action));
          for (const auto& ea : k_edit_actions) {
            if (std::string_view(ea.name) == name) {
              if (WebKitWebView* v = active_view(*s->backend))
                webkit_web_view_execute_editing_command(v, ea.command);
            }
          }
        }),
        &state);
  }

  add("reload", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
        window_record* rec = active_record(*static_cast<app_state*>(d)->backend);
        if (rec != nullptr) guarded("reload", [rec] { rec->core.reload_requested(); });
      }),
      &state);
#ifdef WEBSHELL_DEVELOPER_TOOLS
  add("inspector", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
        if (WebKitWebView* v = active_view(*static_cast<app_state*>(d)->backend)) {
          webkit_web_inspector_show(webkit_web_view_get_inspector(v));
        }
      }),
      &state);
  const char* inspector_accels[] = {"<Control><Shift>i", nullptr};
  gtk_application_set_accels_for_action(gtk_app, "app.inspector", inspector_accels);
#endif

  // Each item shows its command's key from the core's table; the key itself reaches the window as
  // a key press, which the page sees first (see comforts.cpp's on_shell_key_left).
  auto item = [](GMenu* menu, const char* label, const char* action, std::optional<window_command> c = {}) {
    g_autoptr(GMenuItem) entry = g_menu_item_new(label, action);
    if (c) {
      const std::string accel = menu_accelerator(*c);
      if (!accel.empty()) g_menu_item_set_attribute(entry, "accel", "s", accel.c_str());
    }
    g_menu_append_item(menu, entry);
  };
  using wc = window_command;
  g_autoptr(GMenu) menubar = g_menu_new();
  g_autoptr(GMenu) file = g_menu_new();
  item(file, "Reload", "app.reload", wc::reload);
  item(file, "Print…", "win.print", wc::print);
  item(file, "Close Window", "app.close-window", wc::close_window);
  item(file, "Quit", "app.quit", wc::quit);
  g_autoptr(GMenu) edit = g_menu_new();
  item(edit, "Undo", "app.undo", wc::undo);
  item(edit, "Redo", "app.redo", wc::redo);
  item(edit, "Cut", "app.cut");
  item(edit, "Copy", "app.copy");
  item(edit, "Paste", "app.paste");
  item(edit, "Select All", "app.select-all");
  item(edit, "Find…", "win.find", wc::find);
  g_autoptr(GMenu) view = g_menu_new();
  item(view, "Back", "win.back", wc::back);
  item(view, "Forward", "win.forward", wc::forward);
  item(view, "Full Screen", "win.full-screen", wc::toggle_full_screen);
  g_menu_append_submenu(menubar, "File", G_MENU_MODEL(file));
  g_menu_append_submenu(menubar, "Edit", G_MENU_MODEL(edit));
  g_menu_append_submenu(menubar, "View", G_MENU_MODEL(view));
  gtk_application_set_menubar(gtk_app, G_MENU_MODEL(menubar));
}

// The engine's processes below this one, still running, whose names begin with `name` (the kernel
// cuts names to 15 characters: WebKitNetworkPr, WebKitWebProces). Where the engine's sandbox
// works, a web process is a child of the sandbox's launcher, not of the program.
std::vector<pid_t> engine_processes(std::string_view name) {
  std::vector<pid_t> found;
  for (const auto& p : support::descendants(getpid())) {
    if (std::string_view(p.name).starts_with(name)) found.push_back(p.pid);
  }
  return found;
}

// While the pages still open are navigated away at the end: any dialog a page raises (its
// beforeunload question, an alert) is answered as "leave" without being shown. The user already
// chose to quit, or the session is ending.
gboolean leave_without_asking(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  }
  return TRUE;
}

// The page has been left once the empty document commits: the page's pagehide and unload handlers
// have run by then. Not at the first "finished": a load under way (the page on its way to another
// address) reports that it finished as it is stopped, and the web view already names the empty
// document then, before the page has been left.
void note_blank_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED && g_strcmp0(webkit_web_view_get_uri(view), "about:blank") == 0) {
    *static_cast<bool*>(data) = true;
  }
}

// A page whose web process has ended is gone with it: there is nothing left to wait for (the
// engine would start a new process for the empty document, long after the page could have saved
// anything). A session's end sends SIGTERM to the whole process group, the engine's processes
// included, so that is the usual case then.
void note_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  *static_cast<bool*>(data) = true;
}

}  // namespace

void finish_closing(app_state& state) {
  auto& b = *state.backend;
  // A download still running would leave a partial file: it is cancelled and cleaned up.
  cancel_downloads();

  // The whole end takes at most k_pages_time to leave the pages and k_end_time in all, whatever
  // the pages do (a page that never answers, a dialog loop, a flood of messages): then whatever
  // of the engine is still running is ended.
  constexpr gint64 k_pages_time = G_USEC_PER_SEC;
  constexpr gint64 k_end_time = 5 * G_USEC_PER_SEC / 2;
  const gint64 start = g_get_monotonic_time();
  // Nothing else may be due while the conditions below are awaited: a short tick checks them.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  auto run_until = [start](gint64 limit, auto done) {
    while (!done() && g_get_monotonic_time() - start < limit) g_main_context_iteration(nullptr, TRUE);
  };

  // Pages the engine keeps for going back to another site, and web processes it keeps for reuse,
  // hold on to the session: clearing the memory cache ends them (nothing on disk is touched). It
  // runs while the pages are left below.
  auto cleared = std::make_shared<bool>(false);
  webkit_website_data_manager_clear(
      webkit_network_session_get_website_data_manager(b.session), WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0,
      nullptr,
      [](GObject* manager, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<bool>> done(static_cast<std::shared_ptr<bool>*>(data));
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
        **done = true;
      },
      new std::shared_ptr<bool>(cleared));

  // 1. Every page still shown is navigated away, so that what it saves when it is hidden or left
  //    (pagehide, visibilitychange) is saved. Its window is hidden at once; the shell's own
  //    handlers (error page, crash reload, retry) are done with it. A page is done once it has
  //    been left or its web process has ended.
  std::vector<g_object_ptr<WebKitWebView>> views;
  // One flag per view, written by the view's handlers: sized once, so that no flag moves.
  const auto done = std::make_unique<bool[]>(b.windows.size());
  // No web process at all (the session's SIGTERM reached them too, or none had started): no page
  // can run anything any more.
  const bool engine_gone = engine_processes("WebKitWebProces").empty();
  for (const auto& w : b.windows) {
    gtk_widget_set_visible(GTK_WIDGET(w->window), FALSE);
    g_signal_handlers_disconnect_by_data(w->view, w.get());
    g_signal_handlers_disconnect_by_data(w->window, w.get());
    w->set_timer(window_timer::retry, {});
    w->set_timer(window_timer::close, {});
    bool& page_done = done[views.size()];
    views.push_back(g_object_ptr<WebKitWebView>::share(w->view));
    // A page that agreed to close has been left already; a hung one cannot be asked anything; one
    // whose process ended (its document with it) is gone.
    const std::string& committed = w->core.site().committed_url;
    if (committed == "about:blank" || committed.empty() || engine_gone || !w->can_ask_page()) {
      page_done = true;
      continue;
    }
    g_signal_connect(w->view, "script-dialog", G_CALLBACK(leave_without_asking), nullptr);
    g_signal_connect(w->view, "load-changed", G_CALLBACK(note_blank_loaded), &page_done);
    g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(note_process_ended), &page_done);
    w->core.leave_page();
  }
  run_until(k_pages_time,
            [&] { return std::all_of(&done[0], &done[views.size()], std::identity{}) && *cleared; });

  // 2. Their web processes end and the windows go. With the last web view and the session released,
  //    the engine's network process writes what it holds (localStorage, cookies) and ends.
  for (std::size_t i = 0; i < views.size(); ++i) {
    g_signal_handlers_disconnect_by_data(views[i].get(), &done[i]);
    webkit_web_view_terminate_web_process(views[i].get());
  }
  // A popup is its opener's transient child, and would reach for its opener when it goes (its last
  // reference may be released later than its opener's): it is let go of first, and popups go
  // before the windows that opened them.
  std::vector<GtkWindow*> windows;
  for (const auto& w : b.windows) windows.push_back(w->window);
  for (GtkWindow* w : windows) gtk_window_set_transient_for(w, nullptr);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) gtk_window_destroy(*it);
  views.clear();
  g_clear_object(&b.session);

  // 3. The program ends after the network process, which writes the website data: until then what
  //    the user did last may not be on disk yet, and whoever ends what is left of the program (a
  //    session, a supervisor) would lose it. Web processes the engine still keeps hold nothing the
  //    network process does not have, and other children (an opener the shell started, which may
  //    have become the user's browser) are not the engine's: neither is waited for. A network
  //    process that does not end in time is not waited for either.
  run_until(k_end_time, [] { return engine_processes("WebKitNetwork").empty(); });
  g_source_remove(tick);

  // 4. Whatever of the engine is still running (a web process busy in a page's endless loop, a
  //    network process that did not end in time) ends with the program, not seconds after it.
  for (const pid_t pid : engine_processes("WebKit")) kill(pid, SIGKILL);
}

// The launcher's count: docks read it from the launcher entry's signal on the session bus, named for
// the application's desktop entry. A flag without a number asks for the user's attention.
void backend_show_badge(app_state& state, const app_badge& badge) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(state.backend->gtk_app));
  if (bus == nullptr) return;
  const std::string identifier(state.ctx.data->app.identifier);
  const std::string entry = "application://" + identifier + ".desktop";
  std::string path = "/" + identifier + "/LauncherEntry";
  std::ranges::replace_if(
      path, [](char c) { return !g_ascii_isalnum(c) && c != '/'; }, '/');
  if (!g_variant_is_object_path(path.c_str())) path = "/LauncherEntry";
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count",
                        g_variant_new_int64(static_cast<gint64>(badge.count.value_or(0))));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(badge.count.has_value()));
  g_variant_builder_add(&properties, "{sv}", "urgent", g_variant_new_boolean(badge.shown && !badge.count));
  g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", entry.c_str(), &properties), nullptr);
}

void connect_application(app_state& state) {
  GtkApplication* gtk_app = state.backend->gtk_app;
  g_signal_connect(gtk_app, "window-removed", G_CALLBACK(on_window_removed), &state);
  // The shell's own dialogs (save, print, its questions) hold no page: Quit's key works there at
  // once, as everywhere the user may be when they want to leave.
  g_signal_connect(
      gtk_app, "window-added", G_CALLBACK(+[](GtkApplication*, GtkWindow* window, gpointer d) {
        if (GTK_IS_APPLICATION_WINDOW(window)) return;
        GtkEventController* keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect(
            keys, "key-pressed",
            G_CALLBACK(+[](GtkEventController* c, guint, guint, GdkModifierType, gpointer data) -> gboolean {
              if (shell_key(c) != window_command::quit) return FALSE;
              guarded("quit", [data] { app_quit_requested(*static_cast<app_state*>(data)); });
              return TRUE;
            }),
            d);
        gtk_widget_add_controller(GTK_WIDGET(window), keys);
      }),
      &state);
  g_signal_connect(gtk_app, "startup", G_CALLBACK(+[](GApplication*, gpointer d) {
                     guarded("start-up", [d] {
                       install_default_menu(*static_cast<app_state*>(d));
                       watch_notification_clicks(*static_cast<app_state*>(d));
                     });
                   }),
                   &state);
}

void connect_window(window_record& rec) {
  g_signal_connect_after(rec.window, "realize", G_CALLBACK(set_default_icon), rec.state);
  g_signal_connect(rec.window, "close-request", G_CALLBACK(on_close_request), &rec);
  g_signal_connect(rec.view, "close", G_CALLBACK(on_page_closed), &rec);

  // The user's own input, seen before the page gets it: a key press anywhere in the window, a
  // press of any mouse button on it. Neither claims the event.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect_swapped(keys, "key-pressed", G_CALLBACK(+[](app_state* s) -> gboolean {
                             on_user_input(*s);
                             return FALSE;
                           }),
                           rec.state);
  gtk_widget_add_controller(GTK_WIDGET(rec.window), keys);
  GtkGesture* clicks = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(clicks), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(clicks), GTK_PHASE_CAPTURE);
  g_signal_connect_swapped(clicks, "pressed", G_CALLBACK(+[](app_state* s) { on_user_input(*s); }),
                           rec.state);
  gtk_widget_add_controller(GTK_WIDGET(rec.window), GTK_EVENT_CONTROLLER(clicks));
}

}  // namespace webshell::detail
