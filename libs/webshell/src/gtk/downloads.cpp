// Downloads: a save dialog for every download the core allows; the file the engine writes is the
// core's download_file (a hidden file beside the chosen name, in place only once complete).
#include "gtk/downloads.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/downloads.hpp"
#include "gtk/gtk_objects.hpp"
#include "support/processes.hpp"

namespace webshell::detail {
namespace {

// One download from the moment the engine reports it until it finished and its dialog is gone.
struct download_job {
  app_state* state = nullptr;
  g_object_ptr<WebKitDownload> download;
  std::string uri;
  bool holds_dialog = false;     // the core counts its save dialog as open
  GtkWindow* chooser = nullptr;  // the save dialog, while it is open
  download_file file;            // where the engine writes, once the user chose
  bool refused = false;          // the core refused it
  bool failed = false;
  bool ended = false;  // the engine reported "finished"
  std::string failure;
  std::uint64_t id = 0;  // what the window's notices know it by
};

std::list<download_job> g_jobs;  // main thread only
std::uint64_t g_last_id = 0;

// The window of the download's web view, while it is open: it shows the download's notices.
window_record* window_of(const download_job* job) {
  WebKitWebView* view = webkit_download_get_web_view(job->download.get());
  return view != nullptr ? record_of_view(*job->state, view) : nullptr;
}

// The name of the file the user chose, as the notices show it.
std::string shown_name(const download_job* job) {
  g_autofree char* name = g_path_get_basename(job->file.target().c_str());
  return name;
}

// Once the user chose a place, the window shows how far the download has come.
void show_progress(WebKitDownload* download, guint64, gpointer data) {
  auto* job = static_cast<download_job*>(data);
  window_record* rec = window_of(job);
  if (rec == nullptr || job->file.target().empty()) return;
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 total = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
  guarded("download", [&] {
    rec->core.download_progress(job->id, shown_name(job), webkit_download_get_received_data_length(download),
                                total);
  });
}

// The save dialog's part is over (answered, or never shown): another download may ask.
void release_dialog(download_job* job) {
  if (std::exchange(job->holds_dialog, false)) app_save_dialog_closed(*job->state);
}

void forget(download_job* job) {
  if (!job->ended || job->chooser != nullptr) return;
  release_dialog(job);
  g_jobs.remove_if([job](const download_job& j) { return &j == job; });
}

std::string download_folder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads != nullptr && g_file_test(downloads, G_FILE_TEST_IS_DIR)) return downloads;
  return g_get_home_dir();
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* job = static_cast<download_job*>(data);
  job->failed = true;
  if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    job->failure = error->message;
  }
}

// The download has ended: its file is put in place or removed, its dialog closed.
void end(download_job* job) {
  job->ended = true;
  if (!job->failed && !job->file.target().empty()) {
    if (auto placed = job->file.commit(); !placed) {
      job->failed = true;
      job->failure = placed.error().message;
    }
  }
  if (job->failed && !job->failure.empty()) {
    say("download of " + loggable_address(job->uri) + " failed: " + job->failure);
  }
  // The window says how it ended; a download cancelled (by the user, or on the way out) says nothing.
  if (window_record* rec = window_of(job); rec != nullptr && !job->file.target().empty()) {
    guarded("download", [&] {
      if (!job->failed) {
        rec->core.download_done(job->id, shown_name(job), job->file.target());
      } else if (!job->failure.empty()) {
        rec->core.download_failed(job->id, shown_name(job), job->failure);
      }
    });
  }
  job->file.discard();
  if (job->chooser != nullptr) {
    // The download ended while its dialog was still open (the connection dropped).
    g_signal_handlers_disconnect_by_data(job->chooser, job);
    gtk_window_destroy(std::exchange(job->chooser, nullptr));
  }
  forget(job);
}

void on_finished(WebKitDownload*, gpointer data) {
  end(static_cast<download_job*>(data));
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
  std::vector<download_job*> orphans;
  for (auto& job : g_jobs) {
    if (!job.ended) orphans.push_back(&job);
  }
  for (download_job* job : orphans) {
    g_signal_handlers_disconnect_by_data(job->download.get(), job);
    job->failed = true;
    job->failure = "the engine's network process ended";
    end(job);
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

// The dialog's answer: a file to write, or nothing (the download is cancelled, nothing written).
void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* job = static_cast<download_job*>(data);
  g_object_ptr<GFile> file;
  if (response == GTK_RESPONSE_ACCEPT)
    file = g_object_ptr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
  g_signal_handlers_disconnect_by_data(dialog, job);
  job->chooser = nullptr;
  gtk_window_destroy(GTK_WINDOW(dialog));
  release_dialog(job);
  if (job->ended) {
    forget(job);
    return;
  }
  g_autofree char* path = file ? g_file_get_path(file.get()) : nullptr;
  if (path == nullptr) {
    webkit_download_cancel(job->download.get());
    return;
  }
  // The dialog itself asks before it accepts a name that exists: the user agreed to replace it.
  auto temporary = job->file.begin(path, g_file_test(path, G_FILE_TEST_EXISTS));
  if (!temporary) {
    job->failure = temporary.error().message;
    webkit_download_cancel(job->download.get());
    return;
  }
  // The hidden file is ours, so the engine may replace it.
  webkit_download_set_allow_overwrite(job->download.get(), TRUE);
  webkit_download_set_destination(job->download.get(), temporary->c_str());
  show_progress(job->download.get(), 0, job);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* job = static_cast<download_job*>(data);
  if (job->refused || !app_open_save_dialog(*job->state, job->uri)) {
    job->refused = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  job->holds_dialog = true;
  GtkWindow* parent = nullptr;
  if (WebKitWebView* view = webkit_download_get_web_view(download)) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    if (root != nullptr && GTK_IS_WINDOW(root)) parent = GTK_WINDOW(root);
  }
  // The toolkit's own dialog, as a window of the application: the application's keys (Quit) work in
  // it too, and it closes with the application. Kept above the window but not modal: a modal
  // dialog takes the window's close button away (the toolkit does not report it while the dialog
  // is open), and nothing may keep the user from closing the window.
  GtkWidget* chooser =
      gtk_file_chooser_dialog_new("Save Download", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  gtk_window_set_application(GTK_WINDOW(chooser), job->state->backend->gtk_app);
  g_autoptr(GFile) folder = g_file_new_for_path(download_folder().c_str());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
  const std::string name = safe_download_name(suggested ? suggested : "");
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), job);
  job->chooser = GTK_WINDOW(chooser);
  gtk_window_present(GTK_WINDOW(chooser));
  return TRUE;  // the destination comes with the dialog's answer
}

// Whether `download` may ask the user (the core says why not on standard error).
bool judge(app_state& state, WebKitDownload* download, const std::string& uri) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  window_record* rec = view ? record_of_view(state, view) : nullptr;
  if (rec == nullptr) {
    say("refused a download of " + loggable_address(uri) + ": no window to ask in");
    return false;
  }
  download_request request;
  request.url = uri;
  WebKitURIRequest* http = webkit_download_get_request(download);
  SoupMessageHeaders* headers = http ? webkit_uri_request_get_http_headers(http) : nullptr;
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  const char* site = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Site") : nullptr;
  request.referrer = referrer ? referrer : "";
  request.fetch_site = site ? site : "";
  return rec->core.download_requested(request);
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto& state = *static_cast<app_state*>(data);
  auto& job = g_jobs.emplace_back();
  job.state = &state;
  job.download = g_object_ptr<WebKitDownload>::share(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  job.uri = request ? webkit_uri_request_get_uri(request) : "";
  job.id = ++g_last_id;
  job.refused = !guarded("download", [&] { return judge(state, download, job.uri); });
  watch_network_process();
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), &job);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), &job);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), &job);
  g_signal_connect(download, "received-data", G_CALLBACK(show_progress), &job);
}

}  // namespace

void watch_downloads(app_state& state, WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), &state);
}

void cancel_downloads() {
  // Cancelling reports "failed" and "finished" at once, which may forget the job: copy first.
  std::vector<g_object_ptr<WebKitDownload>> running;
  for (const auto& job : g_jobs) {
    if (!job.ended) running.push_back(job.download);
  }
  for (const auto& d : running) webkit_download_cancel(d.get());
}

}  // namespace webshell::detail
