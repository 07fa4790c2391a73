// GTK 4 + WebKitGTK 6.0 backend, the core's seam (backend.hpp): the application and its event
// loop, windows with one web view each, links handed to the desktop and the network's state.
// app_objects.cpp and web_objects.cpp hold the rest.
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "common/backend.hpp"
#include "common/drawing.hpp"
#include "gtk/downloads.hpp"
#include "gtk/gtk_objects.hpp"
#include "gtk/website_data.hpp"
#include "support/env.hpp"
#include "support/process.hpp"

namespace webshell::detail {
namespace {

// GTK requires its loop on the process's main thread, whose thread id is the process id.
bool on_main_thread() {
  return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

}  // namespace

void backend_end_loop(app_state& state) {
  g_application_quit(G_APPLICATION(state.backend->gtk_app));
}

// The opener gets the address as its one argument (never through a shell); GLib reaps it when it
// ends, so the main thread never waits for it.
void backend_open_outside(app_state& state, const std::string& address) {
  auto pid = support::spawn(state.opener, {address});
  if (!pid) {
    say("cannot open " + loggable_address(address) + ": " + pid.error().message);
    return;
  }
  g_child_watch_add(
      *pid, [](GPid, gint, gpointer) {}, nullptr);
}

void backend_watch_network(app_state& state) {
  g_signal_connect(g_network_monitor_get_default(), "network-changed",
                   G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer data) {
                     if (available)
                       guarded("network change",
                               [data] { app_network_back(*static_cast<app_state*>(data)); });
                   }),
                   &state);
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

namespace {

bool has_render_node() {
  DIR* dir = opendir("/dev/dri");
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir))
    found = found || std::string_view(entry->d_name).starts_with("renderD");
  closedir(dir);
  return found;
}

}  // namespace

support::result<void> backend_build(app_state& state) {
  if (!on_main_thread()) return support::fail("the event loop must run on the main thread");
  // The toolkit's renderer is chosen through its environment, written here before the program,
  // GLib or the toolkit start a thread (the engine's network session below starts the first), and
  // for this process alone: the programs the shell starts get the environment it was started with
  // (support::spawn). The only thread already running is the engine's allocator's, which its
  // library starts as it loads and which never reads the environment. The engine's web and network
  // processes inherit GSK_RENDERER, which does nothing there: they show no window of the toolkit's.
  const drawing_choice drawing = choose_drawing(has_render_node(), support::env_bytes);
  if (drawing.toolkit_cairo) support::set_for_this_process("GSK_RENDERER", "cairo");
  const std::string id(state.ctx.data->app.identifier);
  // A later start hands over to the running copy before it touches anything.
  if (g_application_id_is_valid(id.c_str())) {
    auto first = claim_instance(state, id);
    if (!first) return tl::unexpected(first.error());
    if (!*first) {
      state.handed_over = true;
      return {};
    }
  }
  // Before the display opens: the identifier becomes the program name, which names the window class.
  WebKitNetworkSession* session = open_website_data(id, state.earlier_data_names);
  // The user's answers are kept beside the website data (see answers_file).
  if (g_application_id_is_valid(id.c_str())) state.data_home = g_get_user_data_dir();
  if (!gtk_init_check()) return support::fail("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
  // The name the desktop shows for the application: the engine's notifications come from it, not
  // from the identifier.
  const std::string product(state.ctx.data->app.product_name);
  if (!product.empty()) g_set_application_name(product.c_str());
  auto* b = new backend_data();  // lives until the process ends
  state.backend = b;
  b->session = session;
  b->engine_compositing_off = drawing.engine_compositing_off;
  watch_downloads(state, session);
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

void backend_run(app_state& state, const std::function<void()>& on_ready) {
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
}

void backend_finish(app_state& state) {
  finish_closing(state);
}

namespace {

// What this engine lacks: it gives a popup its opener's scripts, and does not say which frame asks
// for a permission (frames of another origin are refused in the frame itself).
constexpr engine_gaps k_gaps{.popups_share_scripts = true, .no_permission_frames = true};

// Adds `scripts` (see window_scripts) to `manager`, each at document start.
void install_scripts(WebKitUserContentManager* manager, const std::vector<window_script>& scripts) {
  for (const auto& s : scripts) {
    const auto frames =
        s.all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    g_autoptr(WebKitUserScript) script =
        s.shell_world ? webkit_user_script_new_for_world(s.source.c_str(), frames,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                         "webshell", nullptr, nullptr)
                      : webkit_user_script_new(s.source.c_str(), frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
  }
}

// What every web view of the shell has: calls need the camera and microphone (which the user
// allows per origin) and WebRTC.
//
// Without a GPU (no render node) the engine's accelerated compositing runs on a software GL
// rasterizer, and hands every frame over through shared memory: an animation that touches many
// layers draws a few frames per second while the processes mostly wait. Without compositing the
// engine paints on the CPU, faster there, and its web process is smaller (the figures are in
// bench/README.md). WebGL still works. With a GPU the engine's own choice stays, and so it does where
// the user asked the engine to composite on the CPU (see choose_drawing).
void configure(const app_state& state, WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  if (state.made_up_capture_devices) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  if (state.backend->engine_compositing_off) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

void on_popup_ready(WebKitWebView* view, gpointer data) {
  auto* rec = static_cast<window_record*>(data);
  guarded("popup", [&] {
    GdkRectangle asked{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
    // The engine gives a window opened without a size its opener's size: only another size is one
    // the page asked for.
    auto* opener = GTK_WIDGET(rec->opener_view);
    const bool sized = asked.width > 0 && asked.height > 0 &&
                       (opener == nullptr || asked.width != gtk_widget_get_width(opener) ||
                        asked.height != gtk_widget_get_height(opener));
    auto* wanted = static_cast<std::string*>(g_object_get_data(G_OBJECT(view), "webshell-popup-if-sized"));
    if (wanted != nullptr && !rec->core.popup_sized(*wanted, sized)) {
      rec->destroy();
      return;
    }
    if (sized) {
      const window_size opener_size =
          opener != nullptr ? window_size{gtk_widget_get_width(opener), gtk_widget_get_height(opener)}
                            : window_size{asked.width, asked.height};
      const window_size size = popup_size({asked.width, asked.height}, opener_size);
      gtk_window_set_default_size(rec->window, size.width, size.height);
    }
    gtk_window_present(rec->window);
  });
}

}  // namespace

WebKitWebView* open_popup(window_record& opener, const std::string& target, bool if_sized) {
  app_state& state = *opener.state;
  auto rec = std::make_unique<window_record>(state, "popup", "popup", &opener.core);
  // Related to the opener's view (the same web process and session: window.opener works), with a
  // content manager of its own: none of the window's scripts, no bridge.
  auto manager = g_object_ptr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  install_scripts(manager.get(), popup_scripts(k_gaps));
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener.view,
                                            "user-content-manager", manager.get(), nullptr));
  rec->view = view;
  rec->opener_view = opener.view;
  configure(state, view);
  if (!connect_web_view(*rec, manager.get())) {
    g_object_ref_sink(view);
    g_object_unref(view);
    return nullptr;
  }
  if (if_sized) {
    g_object_set_data_full(G_OBJECT(view), "webshell-popup-if-sized", new std::string(target),
                           [](gpointer p) { delete static_cast<std::string*>(p); });
  }
  GtkWidget* window = gtk_application_window_new(state.backend->gtk_app);
  rec->window = GTK_WINDOW(window);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  gtk_window_set_transient_for(rec->window, opener.window);
  gtk_window_set_destroy_with_parent(rec->window, TRUE);
  gtk_window_set_title(rec->window, popup_title(state.ctx.data->app.product_name, "").c_str());
  gtk_window_set_child(rec->window, connect_comforts(*rec));
  connect_window(*rec);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_popup_ready), rec.get());
  state.backend->windows.push_back(std::move(rec));
  return view;
}

support::result<window_handle> backend_create_window(app_state& state, window_options options) {
  auto& b = *state.backend;
  auto rec = std::make_unique<window_record>(state, options.label, options.webview_label);

  // Each web view has its own content manager, so a message names the web view it came from.
  auto manager = g_object_ptr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  install_scripts(manager.get(), window_scripts(state, options.init_scripts, k_gaps));

  // A view that is never shown (a failure below) is released with its floating reference.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(),
                                            "network-session", b.session, nullptr));
  g_object_ref_sink(view);
  auto owned_view = g_object_ptr<WebKitWebView>::adopt(view);
  configure(state, view);
  rec->view = view;
  if (auto connected = connect_web_view(*rec, manager.get()); !connected)
    return tl::unexpected(connected.error());

  GtkWidget* window = gtk_application_window_new(b.gtk_app);
  rec->window = GTK_WINDOW(window);
  // The menu model belongs to the application (desktops with a global menu show it); the window
  // itself shows only the web view, so its content area is exactly the requested size.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  gtk_window_set_title(rec->window, options.title.c_str());
  // The asked size is the page's, whatever draws the title bar: a window's default size includes the
  // title bar that the toolkit draws itself where the desktop leaves it to the client (GNOME, weston).
  // The content asks for the size until the window first gives it that much, and then lets go, so
  // that the user can still make the window smaller.
  const int width = static_cast<int>(options.width), height = static_cast<int>(options.height);
  gtk_window_set_default_size(rec->window, width, height);
  gtk_window_set_resizable(rec->window, options.resizable);
  GtkWidget* content = connect_comforts(*rec);
  gtk_widget_set_size_request(content, width, height);
  gtk_widget_add_tick_callback(
      content,
      +[](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
        int asked_width = 0, asked_height = 0;
        gtk_widget_get_size_request(widget, &asked_width, &asked_height);
        if (gtk_widget_get_width(widget) < asked_width || gtk_widget_get_height(widget) < asked_height)
          return G_SOURCE_CONTINUE;
        gtk_widget_set_size_request(widget, -1, -1);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  gtk_window_set_child(rec->window, content);
  connect_window(*rec);

  window_record& opened = *rec;
  b.windows.push_back(std::move(rec));
  opened.core.open(options.address.href());
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return window_handle{options.label};
}

}  // namespace webshell::detail
