// Downloads: what the engine tells of each download goes to the core's download tracker, which
// decides; this file shows the save dialog, gives the engine its destination and cancels, as the
// tracker asks. The engine's downloads are named by the tracker's numbers.
#include "gtk/downloads.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/backend.hpp"
#include "gtk/gtk_objects.hpp"
#include "support/processes.hpp"

namespace webshell::detail {
namespace {

// The engine's object of each download under way, and its save dialog while that is open.
struct engine_download {
  g_object_ptr<WebKitDownload> download;
  GtkWindow* chooser = nullptr;
};
std::map<std::uint64_t, engine_download> g_downloads;  // main thread only
app_state* g_state = nullptr;

gpointer as_data(std::uint64_t id) {
  return reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(id));
}
std::uint64_t as_id(gpointer data) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
}

void on_received(WebKitDownload* download, guint64, gpointer data) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 total = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
  const guint64 received = webkit_download_get_received_data_length(download);
  guarded("download", [&] { app_download_progress(*g_state, as_id(data), received, total); });
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  const bool cancelled =
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  guarded("download", [&] { app_download_failed(*g_state, as_id(data), cancelled ? "" : error->message); });
}

void forget(std::uint64_t id) {
  const auto it = g_downloads.find(id);
  if (it == g_downloads.end()) return;
  g_signal_handlers_disconnect_by_data(it->second.download.get(), as_data(id));
  if (GtkWindow* chooser = std::exchange(it->second.chooser, nullptr)) {
    g_signal_handlers_disconnect_by_data(chooser, as_data(id));
    gtk_window_destroy(chooser);
  }
  g_downloads.erase(it);
}

void on_finished(WebKitDownload*, gpointer data) {
  const std::uint64_t id = as_id(data);
  guarded("download", [&] { app_download_finished(*g_state, id); });
  forget(id);
}

// The engine's network process, which every download under way belongs to, is watched through a
// descriptor of its own: when it ends (a crash, a kill), its downloads can neither go on nor be
// cancelled through the engine (the engine crashes cancelling a download whose network process
// has gone), so they end here, as failed, and the engine hears nothing more of them.
struct network_watch {
  int fd = -1;
  guint source = 0;
};
network_watch g_network;  // main thread only

gboolean on_network_process_ended(gint fd, GIOCondition, gpointer) {
  close(fd);
  g_network = {};
  std::vector<std::uint64_t> orphans;
  for (const auto& [id, d] : g_downloads) orphans.push_back(id);
  for (const std::uint64_t id : orphans) {
    g_signal_handlers_disconnect_by_data(g_downloads.at(id).download.get(), as_data(id));
    guarded("download", [&] {
      app_download_failed(*g_state, id, "the engine's network process ended");
      app_download_finished(*g_state, id);
    });
    forget(id);
  }
  return G_SOURCE_REMOVE;
}

void watch_network_process() {
  if (g_network.fd >= 0) return;
  const pid_t self = getpid();
  for (const auto& p : support::descendants(self)) {
    if (p.parent != self || p.name.rfind("WebKitNetwork", 0) != 0) continue;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, p.pid, 0));
    if (fd < 0) return;
    g_network.fd = fd;
    g_network.source = g_unix_fd_add(fd, G_IO_IN, on_network_process_ended, nullptr);
    return;
  }
}

// The dialog's answer: a file, or nothing.
void on_response(GtkDialog* dialog, int response, gpointer data) {
  const std::uint64_t id = as_id(data);
  g_object_ptr<GFile> file;
  if (response == GTK_RESPONSE_ACCEPT)
    file = g_object_ptr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
  g_signal_handlers_disconnect_by_data(dialog, data);
  if (const auto it = g_downloads.find(id); it != g_downloads.end()) it->second.chooser = nullptr;
  gtk_window_destroy(GTK_WINDOW(dialog));
  g_autofree char* path = file ? g_file_get_path(file.get()) : nullptr;
  std::optional<std::string> chosen;
  if (path != nullptr) chosen = path;
  // The dialog itself asks before it accepts a name that exists: the user agreed to replace it.
  const bool replace = path != nullptr && g_file_test(path, G_FILE_TEST_EXISTS);
  guarded("download", [&] { app_save_dialog_answered(*g_state, id, chosen, replace); });
}

gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer data) {
  guarded("download",
          [&] { app_download_destination_asked(*g_state, as_id(data), suggested ? suggested : ""); });
  return TRUE;  // the destination comes with the dialog's answer, or the download is cancelled
}

// The engine's report names no frame; what the request carries goes to the window's judgement.
void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto& state = *static_cast<app_state*>(data);
  WebKitURIRequest* http = webkit_download_get_request(download);
  download_request request;
  request.url = http ? webkit_uri_request_get_uri(http) : "";
  SoupMessageHeaders* headers = http ? webkit_uri_request_get_http_headers(http) : nullptr;
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  const char* site = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Site") : nullptr;
  request.referrer = referrer ? referrer : "";
  request.fetch_site = site ? site : "";
  WebKitWebView* view = webkit_download_get_web_view(download);
  window_record* rec = view ? record_of_view(state, view) : nullptr;
  const std::uint64_t id = guarded("download", [&] {
    return app_download_started(state, rec != nullptr ? &rec->core : nullptr, request.url, &request);
  });
  if (id == 0) {
    webkit_download_cancel(download);
    return;
  }
  g_downloads[id].download = g_object_ptr<WebKitDownload>::share(download);
  watch_network_process();
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), as_data(id));
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), as_data(id));
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), as_data(id));
  g_signal_connect(download, "received-data", G_CALLBACK(on_received), as_data(id));
}

}  // namespace

void watch_downloads(app_state& state, WebKitNetworkSession* session) {
  g_state = &state;
  state.downloads.downloads_folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD) != nullptr
                                         ? g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)
                                         : "";
  state.downloads.home_folder = g_get_home_dir();
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), &state);
}

void cancel_downloads() {
  // Cancelling reports "failed" and "finished" at once, which forgets the download: copy first.
  std::vector<g_object_ptr<WebKitDownload>> running;
  for (const auto& [id, d] : g_downloads) running.push_back(d.download);
  for (const auto& d : running) webkit_download_cancel(d.get());
}

// The toolkit's own dialog, as a window of the application: the application's keys (Quit) work in
// it too, and it closes with the application. Kept above the window but not modal: a modal dialog
// takes the window's close button away (the toolkit does not report it while the dialog is open),
// and nothing may keep the user from closing the window.
void backend_show_save_dialog(app_state& state, std::uint64_t id, window_core& parent,
                              const std::string& folder, const std::string& name) {
  const auto it = g_downloads.find(id);
  if (it == g_downloads.end()) return;
  auto& rec = static_cast<window_record&>(parent.port());
  GtkWidget* chooser =
      gtk_file_chooser_dialog_new("Save Download", rec.window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  gtk_window_set_application(GTK_WINDOW(chooser), state.backend->gtk_app);
  keep_inspector_away(GTK_WINDOW(chooser));
  g_autoptr(GFile) start = g_file_new_for_path(folder.c_str());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start, nullptr);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), as_data(id));
  it->second.chooser = GTK_WINDOW(chooser);
  gtk_window_present(GTK_WINDOW(chooser));
}

void backend_close_save_dialog(app_state&, std::uint64_t id) {
  const auto it = g_downloads.find(id);
  if (it == g_downloads.end() || it->second.chooser == nullptr) return;
  GtkWindow* chooser = std::exchange(it->second.chooser, nullptr);
  g_signal_handlers_disconnect_by_data(chooser, as_data(id));
  gtk_window_destroy(chooser);
}

void backend_set_download_destination(app_state&, std::uint64_t id, const std::string& path) {
  const auto it = g_downloads.find(id);
  if (it == g_downloads.end()) return;
  // The hidden file is the core's, so the engine may replace it.
  webkit_download_set_allow_overwrite(it->second.download.get(), TRUE);
  webkit_download_set_destination(it->second.download.get(), path.c_str());
}

void backend_cancel_download(app_state&, std::uint64_t id) {
  const auto it = g_downloads.find(id);
  if (it == g_downloads.end()) return;
  auto download = it->second.download;
  forget(id);
  webkit_download_cancel(download.get());
}

}  // namespace webshell::detail
