// The bare window the shell is measured against: one 1280 x 860 GTK 4 window holding one WebKitGTK 6.0
// web view on the address in KOVA_DESKTOP_URL, with the engine's defaults everywhere (default
// network session, default web context, no application object, no menu, no scripts of its own).
//
// Its one addition is a script message channel "echo" that answers every message with the
// message itself: the engine's own round trip, against which the shell's bridge is measured. The
// channel is registered on every run, so that both programs pay for a handler in every figure.
//
// With the argument --floor it draws as the shell draws on this machine: where there is no render
// node, GTK's cairo renderer (unless GSK_RENDERER or a GL option of GDK_DEBUG or GDK_DISABLE
// chose otherwise) and the web view without the engine's accelerated compositing, or, where
// WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 asks the engine to composite on the CPU, GL and compositing,
// as the shell keeps them. That is the floor of the
// shell's own cost: the engine and toolkit alone, set up as the shell sets them up.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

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

bool gl_chosen() {
  const char* debug = std::getenv("GDK_DEBUG");
  const char* disable = std::getenv("GDK_DISABLE");
  return std::getenv("GSK_RENDERER") != nullptr ||
         (debug != nullptr && std::strstr(debug, "gl-") != nullptr) ||
         (disable != nullptr && std::strstr(disable, "gl") != nullptr);
}

// Answers the page with the value it sent; returning TRUE tells WebKit the reply is taken.
gboolean on_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool floor = argc > 1 && std::strcmp(argv[1], "--floor") == 0;
  const bool render_node = has_render_node();
  // Before gtk_init and before any thread of GLib's or GTK's, as the shell does it.
  const char* cpu_compositing = std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  const bool composite_on_cpu = cpu_compositing != nullptr && std::strcmp(cpu_compositing, "1") == 0;
  if (floor && !render_node && !gl_chosen() && !composite_on_cpu) setenv("GSK_RENDERER", "cairo", 1);
  const char* address = std::getenv("KOVA_DESKTOP_URL");
  if (address == nullptr || *address == '\0') {
    std::fputs("bare-window: set KOVA_DESKTOP_URL to the page to open\n", stderr);
    return 2;
  }
  gtk_init();

  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  if (floor && !render_node && !composite_on_cpu) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", nullptr);

  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "bare-window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));

  // Closing the window destroys it (GTK's default close-request); that ends the loop and main.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);

  webkit_web_view_load_uri(view, address);
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
