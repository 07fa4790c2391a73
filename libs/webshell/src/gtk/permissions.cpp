// Permissions in the GTK backend: the engine's permission requests and permission queries reported
// to the core, the shell's own question when the core asks the user, and notifications, which the
// engine shows through the desktop's notification service.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtk/gtk_objects.hpp"

namespace webshell::detail {
namespace {

// A question on its way to the user: the engine's request, held until the answer.
struct question {
  window_record* rec;
  g_object_ptr<WebKitPermissionRequest> request;
  permission_request asked;
};

void on_answer(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<question> q(static_cast<question*>(data));
  const bool answered = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT;
  const bool allowed = response == GTK_RESPONSE_ACCEPT;
  gtk_window_destroy(GTK_WINDOW(dialog));
  guarded("permission", [&] { q->rec->core.permission_answered(q->asked, allowed, answered); });
  if (allowed) {
    webkit_permission_request_allow(q->request.get());
  } else {
    webkit_permission_request_deny(q->request.get());
  }
}

// The shell's own question, above the window (not modal: nothing may keep the user from the
// window's close button), naming the origin that asks and what for. Escape or closing it answers
// nothing.
void ask_user(window_record& rec, WebKitPermissionRequest* request, permission_request asked) {
  const std::string origin = rec.core.site().committed_origin;
  GtkWidget* dialog = gtk_message_dialog_new(rec.window, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", question_text(origin, asked).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Permission");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Don't Allow", GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Allow", GTK_RESPONSE_ACCEPT);
  gtk_window_set_application(GTK_WINDOW(dialog), rec.state->backend->gtk_app);
  auto* q = new question{&rec, g_object_ptr<WebKitPermissionRequest>::share(request), std::move(asked)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_answer), q);
  gtk_window_present(GTK_WINDOW(dialog));
}

// What the engine asks about, in the core's terms; nothing for what no page of the shell gets.
std::vector<capability> asked_for(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {capability::notifications};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {capability::geolocation};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {capability::clipboard_read};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return {capability::display_capture};
    std::vector<capability> what;
    if (webkit_user_media_permission_is_for_video_device(media)) what.push_back(capability::camera);
    if (webkit_user_media_permission_is_for_audio_device(media)) what.push_back(capability::microphone);
    return what;
  }
  return {};
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer user_data) {
  auto& rec = *static_cast<window_record*>(user_data);
  // The names of the camera and microphone (enumerateDevices) belong to a page that may use them.
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    const bool media = guarded("permission", [&] {
      for (const auto c : {capability::camera, capability::microphone}) {
        if (rec.core.permission_query(c, rec.core.site().committed_origin) == permission_state::granted)
          return true;
      }
      return false;
    });
    media ? webkit_permission_request_allow(request) : webkit_permission_request_deny(request);
    return TRUE;
  }
  permission_request asked;
  asked.what = asked_for(request);
  // The engine does not say which frame asks: the core judges the request as the page's.
  // Should the decision fail, the request is refused.
  const permission_verdict verdict = guarded("permission", [&] {
                                       return std::optional(rec.core.permission_requested(asked));
                                     }).value_or(permission_verdict::deny);
  switch (verdict) {
    case permission_verdict::allow:
      webkit_permission_request_allow(request);
      break;
    case permission_verdict::deny:
      webkit_permission_request_deny(request);
      break;
    case permission_verdict::ask:
      ask_user(rec, request, std::move(asked));
      break;
  }
  return TRUE;
}

gboolean on_query_permission(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer user_data) {
  auto& rec = *static_cast<window_record*>(user_data);
  const std::string name = webkit_permission_state_query_get_name(query);
  WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
  g_char_ptr origin_text(origin ? webkit_security_origin_to_string(origin) : nullptr);
  struct named {
    const char* name;
    capability what;
  };
  static constexpr named k_names[] = {
      {"notifications", capability::notifications},   {"camera", capability::camera},
      {"microphone", capability::microphone},         {"geolocation", capability::geolocation},
      {"clipboard-read", capability::clipboard_read},
  };
  WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
  for (const auto& n : k_names) {
    if (name != n.name) continue;
    const auto answer =
        guarded("permission", [&] {
          return std::optional(rec.core.permission_query(n.what, origin_text.get() ? origin_text.get() : ""));
        }).value_or(permission_state::denied);
    state = answer == permission_state::granted  ? WEBKIT_PERMISSION_STATE_GRANTED
            : answer == permission_state::prompt ? WEBKIT_PERMISSION_STATE_PROMPT
                                                 : WEBKIT_PERMISSION_STATE_DENIED;
  }
  webkit_permission_state_query_finish(query, state);
  return TRUE;
}

// The engine shows the notification through the desktop's service; a click on it brings the window
// forward (the engine runs the page's click handler).
gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer user_data) {
  g_signal_connect_object(notification, "clicked", G_CALLBACK(+[](WebKitNotification*, gpointer window) {
                            gtk_window_present(GTK_WINDOW(window));
                          }),
                          static_cast<window_record*>(user_data)->window, GConnectFlags(0));
  return FALSE;
}

// The engine's own record of which origins may show notifications (Notification.permission), at
// the start of every web process: the user's answers.
void give_notification_answers(WebKitWebContext* context, const app_state& state) {
  const auto [allowed, refused] = state.remembered.origins(answer_key(capability::notifications));
  GList* allowed_list = nullptr;
  GList* refused_list = nullptr;
  for (const auto& o : allowed)
    allowed_list = g_list_prepend(allowed_list, webkit_security_origin_new_for_uri(o.c_str()));
  for (const auto& o : refused)
    refused_list = g_list_prepend(refused_list, webkit_security_origin_new_for_uri(o.c_str()));
  webkit_web_context_initialize_notification_permissions(context, allowed_list, refused_list);
  g_list_free_full(allowed_list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(refused_list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace

void connect_permissions(window_record& rec) {
  g_signal_connect(rec.view, "permission-request", G_CALLBACK(on_permission_request), &rec);
  g_signal_connect(rec.view, "query-permission-state", G_CALLBACK(on_query_permission), &rec);
  g_signal_connect(rec.view, "show-notification", G_CALLBACK(on_show_notification), &rec);
  WebKitWebContext* context = webkit_web_view_get_context(rec.view);
  if (g_object_get_data(G_OBJECT(context), "webshell-notifications") == nullptr) {
    g_object_set_data(G_OBJECT(context), "webshell-notifications", rec.state);
    g_signal_connect(
        context, "initialize-notification-permissions", G_CALLBACK(+[](WebKitWebContext* c, gpointer data) {
          guarded("notifications", [&] { give_notification_answers(c, *static_cast<app_state*>(data)); });
        }),
        rec.state);
  }
}

void backend_answers_forgotten(app_state& state) {
  if (state.backend->windows.empty()) return;
  give_notification_answers(webkit_web_view_get_context(state.backend->windows.front()->view), state);
}

}  // namespace webshell::detail
