// The application's side of the GTK backend: the default menu with its actions and keys, the
// window's icon, and closing (the page is asked first; the last window ends the application).
// Callbacks that run C++ that can throw keep exceptions inside (see guarded); the rest only call C.
#include <string_view>
#include <vector>

#include "gtk/gtk_objects.hpp"

namespace webshell::detail {
namespace {

void set_default_icon(GtkWidget* widget, gpointer user_data) {
  auto* state = static_cast<app_state*>(user_data);
  const auto& icon = state->ctx.data->default_icon;
  if (icon.rgba.empty() || icon.width == 0) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  g_autoptr(GBytes) pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  g_autoptr(GdkTexture) texture = gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                         GDK_MEMORY_R8G8B8A8, pixels, icon.width * 4);
  GList list{texture, nullptr, nullptr};
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), &list);
}

WebKitWebView* active_view(backend_data& b) {
  GtkWindow* active = gtk_application_get_active_window(b.gtk_app);
  for (const auto& w : b.windows) {
    if (w->window == active) return w->view;
  }
  return nullptr;
}

window_record* record_of(backend_data& b, GtkWindow* window) {
  for (const auto& w : b.windows) {
    if (w->window == window) return w.get();
  }
  return nullptr;
}

// Closing asks the page first: the engine runs its beforeunload handlers, which may show their
// "leave this page?" dialog, and emits "close" once the page agrees (see on_page_agreed). A web
// process that does not answer (hung) cannot be asked and would keep the window forever: it is
// closed at once.
void ask_page_to_close(window_record& rec) {
  if (!webkit_web_view_get_is_web_process_responsive(rec.view)) {
    gtk_window_destroy(rec.window);  // `rec` goes with it (on_window_removed)
    return;
  }
  webkit_web_view_try_close(rec.view);
}

// The page agreed to close (or had nothing to ask): the window goes, and with the last one the
// application. gtk_window_destroy, not gtk_window_close: the page is not asked a second time.
void on_page_agreed(WebKitWebView*, gpointer user_data) {
  gtk_window_destroy(static_cast<window_record*>(user_data)->window);
}

// The window manager's close button and Ctrl+W (gtk_window_close) come here: the window stays
// until the page agreed.
gboolean on_close_request(GtkWindow*, gpointer user_data) {
  ask_page_to_close(*static_cast<window_record*>(user_data));
  return TRUE;
}

void on_window_removed(GtkApplication*, GtkWindow* window, gpointer user_data) {
  guarded("window removed", [&] {
    auto* state = static_cast<app_state*>(user_data);
    auto& ws = state->backend->windows;
    std::erase_if(ws, [window](const auto& w) { return w->window == window; });
    // The last window closing ends the loop with 0.
    if (ws.empty()) quit_with(*state, 0);
  });
}

struct edit_action {
  const char* name;
  const char* command;
};
constexpr edit_action k_edit_actions[] = {
    {"undo", WEBKIT_EDITING_COMMAND_UNDO}, {"redo", WEBKIT_EDITING_COMMAND_REDO},
    {"cut", WEBKIT_EDITING_COMMAND_CUT},   {"copy", WEBKIT_EDITING_COMMAND_COPY},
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
        auto* s = static_cast<app_state*>(d);
        // Every page is asked first; the last window closing ends the application (see
        // on_window_removed). Without windows there is nobody to ask.
        if (s->backend->windows.empty()) {
          quit_with(*s, 0);
          return;
        }
        std::vector<GtkWindow*> windows;
        for (const auto& w : s->backend->windows) windows.push_back(w->window);
        for (GtkWindow* w : windows) {
          if (window_record* rec = record_of(*s->backend, w)) ask_page_to_close(*rec);
        }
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
              if (WebKitWebView* v = active_view(*s->backend)) webkit_web_view_execute_editing_command(v, ea.command);
            }
          }
        }),
        &state);
  }

  add("reload", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
        auto& b = *static_cast<app_state*>(d)->backend;
        window_record* rec = record_of(b, gtk_application_get_active_window(b.gtk_app));
        if (rec == nullptr) return;
        // On the error page, reloading is Retry: the failed address again.
        if (rec->showing_error) {
          retry_now(*rec);
        } else {
          webkit_web_view_reload(rec->view);
        }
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

  // Quit, Close Window, Reload, Undo and Redo have accelerators of their own. The web view offers
  // every key to the page first and passes the application's accelerators on only when the page
  // did not handle the key, so an editor's own Ctrl+Z still wins. Cut, Copy, Paste and Select All
  // need none: the web view handles their keys natively.
  struct accel {
    const char* action;
    const char* keys[3];
  };
  static constexpr accel k_accels[] = {
      {"app.quit", {"<Control>q", nullptr, nullptr}},
      {"app.close-window", {"<Control>w", nullptr, nullptr}},
      {"app.reload", {"F5", "<Control>r", nullptr}},
      {"app.undo", {"<Control>z", nullptr, nullptr}},
      {"app.redo", {"<Control><Shift>z", nullptr, nullptr}},
  };
  for (const auto& a : k_accels) gtk_application_set_accels_for_action(gtk_app, a.action, a.keys);

  g_autoptr(GMenu) menubar = g_menu_new();
  g_autoptr(GMenu) file = g_menu_new();
  g_menu_append(file, "Reload", "app.reload");
  g_menu_append(file, "Close Window", "app.close-window");
  g_menu_append(file, "Quit", "app.quit");
  g_autoptr(GMenu) edit = g_menu_new();
  g_menu_append(edit, "Undo", "app.undo");
  g_menu_append(edit, "Redo", "app.redo");
  g_menu_append(edit, "Cut", "app.cut");
  g_menu_append(edit, "Copy", "app.copy");
  g_menu_append(edit, "Paste", "app.paste");
  g_menu_append(edit, "Select All", "app.select-all");
  g_menu_append_submenu(menubar, "File", G_MENU_MODEL(file));
  g_menu_append_submenu(menubar, "Edit", G_MENU_MODEL(edit));
  gtk_application_set_menubar(gtk_app, G_MENU_MODEL(menubar));
}

}  // namespace

void connect_application(app_state& state) {
  GtkApplication* gtk_app = state.backend->gtk_app;
  g_signal_connect(gtk_app, "window-removed", G_CALLBACK(on_window_removed), &state);
  g_signal_connect(gtk_app, "startup", G_CALLBACK(+[](GApplication*, gpointer d) {
                     guarded("start-up", [d] { install_default_menu(*static_cast<app_state*>(d)); });
                   }),
                   &state);
}

void connect_window(window_record& rec) {
  g_signal_connect_after(rec.window, "realize", G_CALLBACK(set_default_icon), rec.state);
  g_signal_connect(rec.window, "close-request", G_CALLBACK(on_close_request), &rec);
  g_signal_connect(rec.view, "close", G_CALLBACK(on_page_agreed), &rec);
}

}  // namespace webshell::detail
