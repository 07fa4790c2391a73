// Downloads: a save dialog for every download; the engine writes into a hidden temporary file
// beside the chosen name, which replaces the target only once complete, and an existing file only
// when the user confirmed that in the dialog.
//
// The engine is never given the user's file as its destination: when a download fails or is
// cancelled it deletes its destination file, whatever was there before, and with overwriting
// allowed it replaces the destination when the transfer starts, not when it ends.
#include "gtk/downloads.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core.hpp"
#include "common/downloads.hpp"
#include "support/handle.hpp"

namespace webshell::detail {
namespace {

template <class T>
using g_object_ptr = support::ref_ptr<T, g_object_ref, g_object_unref>;

void say(const std::string& text) {
  const std::string line = "webshell: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// One download from the moment the engine reports it until it finished and its dialog is gone.
struct download_job {
  g_object_ptr<WebKitDownload> download;
  std::string uri;
  GtkFileChooserNative* chooser = nullptr;  // while the save dialog is open
  std::string target;                       // the file the user chose
  std::string temporary;                    // what the engine writes, beside the target
  bool replace = false;                     // the user confirmed replacing an existing file
  bool refused = false;                     // a frame of another origin started it by itself
  bool failed = false;
  bool ended = false;  // the engine reported "finished"
  std::string failure;
};

std::list<download_job> g_jobs;  // main thread only

void forget(download_job* job) {
  if (!job->ended || job->chooser != nullptr) return;
  g_jobs.remove_if([job](const download_job& j) { return &j == job; });
}

std::string download_folder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads != nullptr && g_file_test(downloads, G_FILE_TEST_IS_DIR)) return downloads;
  return g_get_home_dir();
}

void remove_temporary(download_job& job) {
  if (job.temporary.empty()) return;
  // The engine removes its files after a failure; these are the leftovers it might not know of.
  g_unlink(job.temporary.c_str());
  g_unlink((job.temporary + ".wkdownload").c_str());
  job.temporary.clear();
}

// Puts the finished temporary file in place: over an existing file only when the user confirmed
// replacing it; otherwise only where no file is (one that appeared meanwhile stays as it is).
bool commit(download_job& job) {
  int rc = 0;
  if (job.replace) {
    rc = g_rename(job.temporary.c_str(), job.target.c_str());
  } else {
    rc = renameat2(AT_FDCWD, job.temporary.c_str(), AT_FDCWD, job.target.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without that flag: a hard link never replaces anything either.
      rc = link(job.temporary.c_str(), job.target.c_str());
      if (rc == 0) g_unlink(job.temporary.c_str());
    }
  }
  if (rc != 0) {
    job.failure = std::strerror(errno);
    return false;
  }
  job.temporary.clear();
  return true;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* job = static_cast<download_job*>(data);
  job->failed = true;
  if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    job->failure = error->message;
  }
}

void on_finished(WebKitDownload*, gpointer data) {
  auto* job = static_cast<download_job*>(data);
  job->ended = true;
  if (!job->failed && !job->temporary.empty()) {
    if (!commit(*job)) job->failed = true;
  }
  if (job->failed && !job->failure.empty()) say("download of " + job->uri + " failed: " + job->failure);
  remove_temporary(*job);
  if (job->chooser != nullptr) {
    // The download ended while its dialog was still open (the connection dropped).
    g_signal_handlers_disconnect_by_data(job->chooser, job);
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(job->chooser));
    g_object_unref(job->chooser);
    job->chooser = nullptr;
  }
  forget(job);
}

// The dialog's answer: a file to write, or nothing (the download is cancelled, nothing written).
void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* job = static_cast<download_job*>(data);
  g_object_ptr<GFile> file;
  if (response == GTK_RESPONSE_ACCEPT)
    file = g_object_ptr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
  job->chooser = nullptr;
  g_object_unref(dialog);
  if (job->ended) {
    forget(job);
    return;
  }
  g_autofree char* path = file ? g_file_get_path(file.get()) : nullptr;
  if (path == nullptr) {
    webkit_download_cancel(job->download.get());
    return;
  }
  job->target = path;
  // The dialog itself asks before it accepts a name that exists: the user agreed to replace it.
  job->replace = g_file_test(path, G_FILE_TEST_EXISTS);
  g_autofree char* folder = g_path_get_dirname(path);
  std::string temporary = std::string(folder) + "/.download-XXXXXX";
  const int fd = g_mkstemp_full(temporary.data(), O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    job->failure = std::string("cannot write in ") + folder + ": " + std::strerror(errno);
    webkit_download_cancel(job->download.get());
    return;
  }
  close(fd);
  job->temporary = temporary;
  // The temporary file is ours, so the engine may replace it.
  webkit_download_set_allow_overwrite(job->download.get(), TRUE);
  webkit_download_set_destination(job->download.get(), temporary.c_str());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* job = static_cast<download_job*>(data);
  if (job->refused) {
    say("refused a download of " + job->uri + ": a frame of another origin started it without the user");
    webkit_download_cancel(download);
    return TRUE;
  }
  GtkWindow* parent = nullptr;
  if (WebKitWebView* view = webkit_download_get_web_view(download)) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    if (root != nullptr && GTK_IS_WINDOW(root)) parent = GTK_WINDOW(root);
  }
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Save Download", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_autoptr(GFile) folder = g_file_new_for_path(download_folder().c_str());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
  const std::string name = safe_download_name(suggested ? suggested : "");
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), job);
  job->chooser = chooser;
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;  // the destination comes with the dialog's answer
}

// What a web view's navigations told about downloads still to come: which addresses the user
// asked for and which responses were the window's own document. The engine reports a download
// without its frame, so it is matched with these by address.
struct frame_tracker {
  std::function<std::string()> page_origin;
  std::deque<std::pair<std::string, bool>> navigations;  // address, user gesture; newest last
  std::deque<std::string> main_responses;
  static constexpr std::size_t k_kept = 32;
};

constexpr const char* k_tracker_key = "webshell-frame-tracker";

template <class T>
void keep(std::deque<T>& list, T item) {
  list.push_back(std::move(item));
  if (list.size() > frame_tracker::k_kept) list.pop_front();
}

gboolean on_frame_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                         gpointer data) {
  auto* tracker = static_cast<frame_tracker*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    keep(tracker->navigations, {uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != FALSE});
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  if (webkit_response_policy_decision_is_main_frame_main_resource(response))
    keep(tracker->main_responses, std::string(uri ? uri : ""));
  // What the window cannot show is offered as a download, as browsers do; the engine would
  // otherwise drop it without a word (a program, an archive, a nameless octet stream).
  if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  return FALSE;
}

// Takes the newest entry about `uri` out of `list`.
template <class T, class Match>
std::optional<T> take(std::deque<T>& list, Match match) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (match(*it)) {
      T found = std::move(*it);
      list.erase(std::next(it).base());
      return found;
    }
  }
  return std::nullopt;
}

// Whether `download` may ask the user; a frame of another origin may not start one by itself.
bool judge(WebKitDownload* download, const std::string& uri) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* tracker =
      view ? static_cast<frame_tracker*>(g_object_get_data(G_OBJECT(view), k_tracker_key)) : nullptr;
  if (tracker == nullptr) return true;  // not a page's download
  download_start start;
  start.url = uri;
  start.main_frame =
      take(tracker->main_responses, [&](const std::string& u) { return u == uri; }).has_value();
  const auto navigation = take(tracker->navigations, [&](const auto& n) { return n.first == uri; });
  start.user_gesture = navigation && navigation->second;
  WebKitURIRequest* request = webkit_download_get_request(download);
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  const char* site = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Site") : nullptr;
  start.referrer = referrer ? referrer : "";
  start.fetch_site = site ? site : "";
  return download_allowed(start, tracker->page_origin());
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
  auto& job = g_jobs.emplace_back();
  job.download = g_object_ptr<WebKitDownload>::share(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  job.uri = request ? webkit_uri_request_get_uri(request) : "";
  job.refused = !judge(download, job.uri);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), &job);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), &job);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), &job);
}

}  // namespace

void watch_downloads(WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void cancel_downloads() {
  // Cancelling reports "failed" and "finished" at once, which may forget the job: copy first.
  std::vector<g_object_ptr<WebKitDownload>> running;
  for (const auto& job : g_jobs) {
    if (!job.ended) running.push_back(job.download);
  }
  for (const auto& d : running) webkit_download_cancel(d.get());
}

void watch_frame_navigations(WebKitWebView* view, std::function<std::string()> page_origin) {
  auto* tracker = new frame_tracker{std::move(page_origin), {}, {}};
  g_object_set_data_full(G_OBJECT(view), k_tracker_key, tracker,
                         [](gpointer p) { delete static_cast<frame_tracker*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_frame_policy), tracker);
}

}  // namespace webshell::detail
