// The floor the shell is measured against: one 1280 x 860 GTK 4 window holding one WebKitGTK 6.0
// web view on the address in KOVA_DESKTOP_URL, with the engine's defaults everywhere (default
// network session, default web context, no application object, no menu, no scripts of its own).
//
// Its one addition is a script message channel "echo" that answers every message with the
// message itself: the engine's own round trip, against which the shell's bridge is measured. The
// channel is registered on every run, so that both programs pay for a handler in every figure.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Answers the page with the value it sent; returning TRUE tells WebKit the reply is taken.
gboolean on_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

}  // namespace

int main() {
  const char* address = std::getenv("KOVA_DESKTOP_URL");
  if (address == nullptr || *address == '\0') {
    std::fputs("bare-window: set KOVA_DESKTOP_URL to the page to open\n", stderr);
    return 2;
  }
  gtk_init();

  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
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
