// Permissions in the GTK backend: the engine's permission requests and permission queries reported
// to the core, the shell's own question when the core asks the user, and notifications, which the
// engine shows through the desktop's notification service.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/backend.hpp"
#include "gtk/gtk_objects.hpp"

namespace webshell::detail {
namespace {

// What the dialog of one question reports: the core's question by its number, and what each of
// its buttons means (response i + 1 is button i).
struct shown_question {
  app_state* state;
  std::uint64_t id;
  std::vector<question_answer> buttons;
};

void on_answer(GtkDialog* dialog, int response, gpointer data) {
  const auto* q = static_cast<const shown_question*>(data);
  const question_answer answer = response >= 1 && static_cast<std::size_t>(response) <= q->buttons.size()
                                     ? q->buttons[static_cast<std::size_t>(response) - 1]
                                     : question_answer::dismissed;
  app_state* state = q->state;
  const std::uint64_t id = q->id;
  // Destroying the dialog frees `q`.
  gtk_window_destroy(GTK_WINDOW(dialog));
  guarded("question", [&] { app_question_answered(*state, id, answer); });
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
    const bool media = guarded("permission", [&] { return rec.core.device_names_allowed(); });
    media ? webkit_permission_request_allow(request) : webkit_permission_request_deny(request);
    return TRUE;
  }
  permission_request asked;
  asked.what = asked_for(request);
  // The engine does not say which frame asks: the core judges the request as the page's, and the
  // frames of another origin refuse it themselves (js/frames.js). Should the decision fail, the
  // request is refused.
  auto held = g_object_ptr<WebKitPermissionRequest>::share(request);
  auto decided = std::make_shared<bool>(false);
  auto decide = [held, decided](bool allowed) {
    if (std::exchange(*decided, true)) return;
    allowed ? webkit_permission_request_allow(held.get()) : webkit_permission_request_deny(held.get());
  };
  if (!guarded("permission", [&] {
        rec.core.ask_permission(asked, decide);
        return true;
      })) {
    decide(false);
  }
  return TRUE;
}

gboolean on_query_permission(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer user_data) {
  auto& rec = *static_cast<window_record*>(user_data);
  const char* name = webkit_permission_state_query_get_name(query);
  WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
  g_char_ptr origin_text(origin ? webkit_security_origin_to_string(origin) : nullptr);
  const auto answer = guarded("permission", [&] {
                        return std::optional(rec.core.permission_query(
                            std::string_view(name ? name : ""), origin_text.get() ? origin_text.get() : ""));
                      }).value_or(permission_state::denied);
  webkit_permission_state_query_finish(query,
                                       answer == permission_state::granted  ? WEBKIT_PERMISSION_STATE_GRANTED
                                       : answer == permission_state::prompt ? WEBKIT_PERMISSION_STATE_PROMPT
                                                                            : WEBKIT_PERMISSION_STATE_DENIED);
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
  // The core keeps only origins that parse; one the engine cannot read is still left out.
  const auto add = [](GList* list, const std::string& o) {
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(o.c_str());
    return origin != nullptr ? g_list_prepend(list, origin) : list;
  };
  for (const auto& o : admitted_origins(state, allowed)) allowed_list = add(allowed_list, o);
  for (const auto& o : refused) refused_list = add(refused_list, o);
  webkit_web_context_initialize_notification_permissions(context, allowed_list, refused_list);
  g_list_free_full(allowed_list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(refused_list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

// Notifications that a service worker shows (registration.showNotification) belong to no web view:
// the engine shows them through the desktop's service itself and tells of no click on them. The
// shell watches its own session-bus connection, which the engine shares, for the notifications it
// asks for (Notify, whose reply names the service's id; the portal's AddNotification, which names
// the program's own) and for a click on one of them (ActionInvoked), which brings the window
// forward as a click on a page's own notification does. Clicks on other programs' notifications,
// which the service may announce to every program, are not the shell's. Runs on the connection's
// own thread: the click goes to the main thread.
constexpr const char* k_notifications_interface = "org.freedesktop.Notifications";
constexpr const char* k_portal_interface = "org.freedesktop.portal.Notification";
constexpr std::size_t k_watched_notifications = 256;  // the latest ones; older ones were seen long ago

struct notification_watch {
  app_state* state;
  std::mutex mutex;
  std::deque<guint32> notify_calls;  // serials of Notify calls not answered yet
  std::deque<guint32> ids;           // the service's ids of the shell's notifications
  std::deque<std::string> portal_ids;
};

template <class T>
void keep(std::deque<T>& list, T value) {
  list.push_back(std::move(value));
  if (list.size() > k_watched_notifications) list.pop_front();
}

bool is(const char* a, const char* b) {
  return a != nullptr && g_strcmp0(a, b) == 0;
}

GDBusMessage* watch_notifications(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  auto& w = *static_cast<notification_watch*>(data);
  const GDBusMessageType type = g_dbus_message_get_message_type(message);
  const char* interface = g_dbus_message_get_interface(message);
  const char* member = g_dbus_message_get_member(message);
  GVariant* body = g_dbus_message_get_body(message);
  const auto body_is = [body](const char* signature) {
    return body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE(signature));
  };
  bool clicked = false;
  {
    std::lock_guard lock(w.mutex);
    if (!incoming && type == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      if (is(interface, k_notifications_interface) && is(member, "Notify")) {
        keep(w.notify_calls, g_dbus_message_get_serial(message));
      } else if (is(interface, k_portal_interface) && is(member, "AddNotification") && body_is("(sa{sv})")) {
        const char* id = nullptr;
        g_variant_get_child(body, 0, "&s", &id);
        keep(w.portal_ids, std::string(id));
      }
    } else if (incoming && type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN) {
      const auto it = std::ranges::find(w.notify_calls, g_dbus_message_get_reply_serial(message));
      if (it != w.notify_calls.end()) {
        w.notify_calls.erase(it);
        if (body_is("(u)")) {
          guint32 id = 0;
          g_variant_get(body, "(u)", &id);
          keep(w.ids, id);
        }
      }
    } else if (incoming && type == G_DBUS_MESSAGE_TYPE_SIGNAL && is(member, "ActionInvoked")) {
      if (is(interface, k_notifications_interface) && body_is("(us)")) {
        guint32 id = 0;
        g_variant_get_child(body, 0, "u", &id);
        clicked = std::ranges::find(w.ids, id) != w.ids.end();
      } else if (is(interface, k_portal_interface) && body_is("(ssav)")) {
        const char* id = nullptr;
        g_variant_get_child(body, 0, "&s", &id);
        clicked = std::ranges::find(w.portal_ids, std::string_view(id)) != w.portal_ids.end();
      }
    }
  }
  if (clicked) {
    app_state* state = w.state;
    post_to_main([state] { app_activated(*state, {}); });
  }
  return message;
}

}  // namespace

void watch_notification_clicks(app_state& state) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(state.backend->gtk_app));
  if (bus == nullptr) return;
  // Lives as long as the connection, which outlives the run.
  g_dbus_connection_add_filter(bus, watch_notifications, new notification_watch{&state, {}, {}, {}, {}},
                               [](gpointer data) { delete static_cast<notification_watch*>(data); });
}

// The shell's own question, above the window (not modal: nothing may keep the user from the
// window's close button), its default button last as the toolkit places it. Escape or closing it
// answers nothing; it goes with the window.
void window_record::ask(const question& q) {
  GtkWidget* dialog = gtk_message_dialog_new(window, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", q.text.c_str());
  if (!q.detail.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", q.detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), q.title.c_str());
  keep_inspector_away(GTK_WINDOW(dialog));
  auto* shown = new shown_question{state, q.id, {}};
  for (std::size_t i = q.buttons.size(); i-- > 0;) {
    shown->buttons.insert(shown->buttons.begin(), q.buttons[i].means);
    gtk_dialog_add_button(GTK_DIALOG(dialog), q.buttons[i].label.c_str(), static_cast<int>(i) + 1);
  }
  if (!q.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 1);
  gtk_window_set_application(GTK_WINDOW(dialog), state->backend->gtk_app);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_answer), shown,
      [](gpointer data, GClosure*) { delete static_cast<shown_question*>(data); }, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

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

// The engine shows the pages' notifications itself here: the shell's own Notification object is
// never installed, so nothing asks for these.
void backend_authorize_notifications(app_state&, std::function<void(bool)> done) {
  done(false);
}
void backend_show_notification(app_state&, const std::string&, const std::string&, const std::string&,
                               std::function<void(bool)> done) {
  done(false);
}
void backend_remove_notification(app_state&, const std::string&) {}

void backend_answers_forgotten(app_state& state) {
  if (state.backend->windows.empty()) return;
  give_notification_answers(webkit_web_view_get_context(state.backend->windows.front()->view), state);
}

}  // namespace webshell::detail
