// GTK 4 + WebKitGTK 6.0 backend, the core's seam (backend.hpp): the application and its event
// loop, and windows with one web view each. app_objects.cpp and web_objects.cpp hold the rest.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

#include "common/backend.hpp"
#include "gtk/downloads.hpp"
#include "gtk/gtk_objects.hpp"
#include "gtk/website_data.hpp"

namespace webshell::detail {
namespace {

// GTK requires its loop on the process's main thread, whose thread id is the process id.
bool on_main_thread() {
  return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

}  // namespace

void quit_with(app_state& state, int code) {
  auto& b = *state.backend;
  if (b.quitting) return;
  b.quitting = true;
  b.exit_code = code;
  g_application_quit(G_APPLICATION(b.gtk_app));
}

void post_to_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded("main-thread work", [data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool backend_has_window(const app_state& state, std::string_view label) {
  return std::ranges::any_of(state.backend->windows, [label](const auto& w) { return w->label == label; });
}

support::result<void> backend_build(app_state& state) {
  if (!on_main_thread()) return support::fail("the event loop must run on the main thread");
  const std::string id(state.ctx.data->app.identifier);
  // Before the display opens: the identifier becomes the program name, which names the window class.
  WebKitNetworkSession* session = open_website_data(id);
  if (!gtk_init_check()) return support::fail("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
  auto* b = new backend_data();  // lives until the process ends
  state.backend = b;
  b->session = session;
  watch_downloads(session);
  // Not unique: every start is its own application, as on macOS.
  b->gtk_app = gtk_application_new(g_application_id_is_valid(id.c_str()) ? id.c_str() : nullptr,
                                   G_APPLICATION_NON_UNIQUE);
  // The shell ships no resources of its own. Without a base path GtkApplication's start-up, which
  // runs before the first window can open, skips looking for menus, a help overlay and an icon
  // directory under /app/kova/desktop: none of them exists.
  g_application_set_resource_base_path(G_APPLICATION(b->gtk_app), nullptr);
  connect_application(state);
  return {};
}

int backend_run(app_state& state, const std::function<void()>& on_ready) {
  auto& b = *state.backend;
  b.on_ready = &on_ready;
  g_signal_connect(b.gtk_app, "activate", G_CALLBACK(+[](GApplication* a, gpointer d) {
                     auto* s = static_cast<app_state*>(d);
                     // The application stays alive between windows; it ends when the last
                     // window closes or Quit is chosen.
                     g_application_hold(a);
                     guarded("ready", [s] { (*s->backend->on_ready)(); });
                   }),
                   &state);
  g_application_run(G_APPLICATION(b.gtk_app), 0, nullptr);
  finish_closing(state);
  return b.exit_code;
}

void backend_quit(app_state& state, int code) {
  quit_with(state, code);
}

support::result<window_handle> backend_create_window(app_state& state, window_options options) {
  auto& b = *state.backend;
  auto rec = std::make_unique<window_record>();
  rec->state = &state;
  rec->label = options.label;
  rec->webview_label = options.webview_label;

  // Each web view has its own content manager, so a message names the web view it came from.
  auto manager = g_object_ptr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto add_script = [&](const std::string& source, bool main_frame_only) {
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(
        source.c_str(),
        main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), script);
  };
  if (state.ctx.data->app.global_script_interface) add_script(global_script(state), true);
  for (const auto& s : options.init_scripts) add_script(s.source, s.main_frame_only);

  // A view that is never shown (a failure below) is released with its floating reference.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(),
                                            "network-session", b.session, nullptr));
  g_object_ref_sink(view);
  auto owned_view = g_object_ptr<WebKitWebView>::adopt(view);
  rec->view = view;
  // Before the other navigation handlers: downloads learn which navigations the user started.
  watch_frame_navigations(view, [r = rec.get()] { return r->committed_origin; });
  if (auto connected = connect_web_view(*rec, manager.get()); !connected)
    return tl::unexpected(connected.error());

  GtkWidget* window = gtk_application_window_new(b.gtk_app);
  rec->window = GTK_WINDOW(window);
  // The menu model belongs to the application (desktops with a global menu show it); the window
  // itself shows only the web view, so its content area is exactly the requested size.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  gtk_window_set_title(rec->window, options.title.c_str());
  gtk_window_set_default_size(rec->window, static_cast<int>(options.width), static_cast<int>(options.height));
  gtk_window_set_resizable(rec->window, options.resizable);
  gtk_window_set_child(rec->window, GTK_WIDGET(view));
  connect_window(*rec);

  rec->shell_load = true;
  webkit_web_view_load_uri(view, options.address.href().c_str());
  b.windows.push_back(std::move(rec));
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return window_handle{options.label};
}

}  // namespace webshell::detail
