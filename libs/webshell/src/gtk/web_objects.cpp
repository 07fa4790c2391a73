// The web view's side of the GTK backend: the asset origin, the engine's navigation, load and
// crash events reported to the core, the bridge channel, the window's side of the core's requests
// (loads, the error page, the retry timer), and (development builds) the inspector and console.
// Every callback the engine calls keeps exceptions inside (see guarded).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif

#include "gtk/gtk_objects.hpp"

namespace webshell::detail {
namespace {

// ---------------------------------------------------------------------------------------------
// Asset origin: webshell://localhost/<path>, served from the compiled-in table.

void serve_asset(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* state = static_cast<const app_state*>(user_data);
  const char* raw_uri = webkit_uri_scheme_request_get_uri(request);
  // A request that fails inside answers as a missing file.
  auto asset = guarded("asset origin", [&] { return serve_asset_request(*state, raw_uri ? raw_uri : ""); });
  if (!asset) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  const std::string media_type(asset->media_type);
  const gsize size = asset->body.size();
  // GBytes takes the decompressed copy; nothing is cached between requests.
  auto* owned = new std::string(std::move(asset->body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, media_type.c_str());
  // The headers are what fetch() shows the page; without them the media type is invisible there.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", media_type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void register_asset_origin(app_state& state, WebKitWebView* view) {
  if (state.backend->scheme_registered) return;
  WebKitWebContext* web_context = webkit_web_view_get_context(view);
  const std::string scheme(k_asset_scheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), serve_asset, &state, nullptr);
  // Secure: pages on it are a secure context, like https pages.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web_context),
                                                        scheme.c_str());
  state.backend->scheme_registered = true;
}

// ---------------------------------------------------------------------------------------------
// Navigation decisions, new windows and responses.

// target=_blank and window.open (which the engine allows only with a user gesture). The engine
// tells whether the page asked for a size only once the new view is ready to show.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer user_data) {
  auto& rec = *static_cast<window_record*>(user_data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  new_window_request r;
  r.target = target;
  r.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  r.scripted = webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  r.frame_known = false;
  return guarded("new window", [&]() -> GtkWidget* {
    const new_window_verdict verdict = rec.core.new_window_requested(r);
    if (verdict != new_window_verdict::popup && verdict != new_window_verdict::popup_if_sized) return nullptr;
    return GTK_WIDGET(open_popup(rec, target, verdict == new_window_verdict::popup_if_sized));
  });
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  auto& rec = *static_cast<window_record*>(user_data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The engine does not say which frame navigates: every navigation is judged as the window's.
    const navigation_request n{target ? target : "",
                               webkit_navigation_action_is_user_gesture(action) != FALSE, true, false};
    // Should the decision fail, the navigation is refused.
    if (guarded("navigation", [&] { return rec.core.navigation_requested(n); })) return FALSE;  // use
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  const bool main_frame = webkit_response_policy_decision_is_main_frame_main_resource(response) != FALSE;
  guarded("response", [&] { rec.core.response_received(uri ? uri : "", main_frame); });
  WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
  SoupMessageHeaders* headers = answer ? webkit_uri_response_get_http_headers(answer) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (becomes_download(webkit_response_policy_decision_is_mime_type_supported(response) != FALSE,
                       disposition ? disposition : "")) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  return FALSE;
}

// The page's dialogs: the core decides which the user sees; the others are answered at once as
// cancelled (an alert as read, a confirm and a prompt as refused), the default answers of a dialog
// that nobody keeps.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer user_data) {
  auto& rec = *static_cast<window_record*>(user_data);
  dialog_kind kind = dialog_kind::alert;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      kind = dialog_kind::alert;
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      kind = dialog_kind::confirm;
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      kind = dialog_kind::prompt;
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      kind = dialog_kind::before_unload;
      break;
  }
  if (!guarded("dialog", [&] { return rec.core.dialog_requested(kind); })) return TRUE;
  if (rec.shown_dialog != nullptr) webkit_script_dialog_unref(rec.shown_dialog);
  rec.shown_dialog = webkit_script_dialog_ref(dialog);
  return FALSE;  // the engine shows it
}

// ---------------------------------------------------------------------------------------------
// Loads, failures and crashes.

load_failure classify(const GError* error) {
  if (!g_network_monitor_get_network_available(g_network_monitor_get_default())) return load_failure::offline;
  if (error->domain == G_RESOLVER_ERROR) return load_failure::name_not_found;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return load_failure::offline;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_CONNECTION_CLOSED:
        return load_failure::cannot_connect;
      default:
        break;
    }
  }
  return load_failure::other;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer user_data) {
  // A cancelled load, or one refused by a decision (a navigation, a response that became a
  // download), did not fail: the page stays as it is.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR) {
    return FALSE;
  }
  // Should the error page fail, the engine shows its own.
  return guarded("failed load", [&]() -> gboolean {
    static_cast<window_record*>(user_data)->core.load_failed(classify(error), uri ? uri : "");
    return TRUE;
  });
}

gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                       gpointer user_data) {
  return guarded("certificate error", [&]() -> gboolean {
    static_cast<window_record*>(user_data)->core.load_failed(load_failure::certificate, uri ? uri : "");
    return TRUE;
  });
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer user_data) {
  guarded("web process ended", [&] { static_cast<window_record*>(user_data)->core.web_process_ended(); });
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
  guarded("load", [&] {
    auto& rec = *static_cast<window_record*>(user_data);
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        rec.core.load_started();
        break;
      case WEBKIT_LOAD_COMMITTED: {
        const char* uri = webkit_web_view_get_uri(view);
        rec.core.committed(uri ? uri : "", std::exchange(rec.error_page_loading, false));
        break;
      }
      case WEBKIT_LOAD_REDIRECTED:
        break;
      case WEBKIT_LOAD_FINISHED:
        rec.core.load_finished();
        break;
    }
  });
}

// Same-document navigations (history.pushState, fragment changes) change the URI without a load.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer user_data) {
  guarded("address change", [&] {
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<window_record*>(user_data)->core.address_changed(uri ? uri : "");
  });
}

// ---------------------------------------------------------------------------------------------
// Bridge channel.

// A member of a posted value: a new reference (undefined when there is no such member; a string
// has its length).
g_object_ptr<JSCValue> member(JSCValue* object, std::string_view name) {
  const std::string property(name);
  return g_object_ptr<JSCValue>::adopt(jsc_value_object_get_property(object, property.c_str()));
}

// The length of a JavaScript string in UTF-16 units, read without converting it.
double string_length(JSCValue* value) {
  return jsc_value_to_double(member(value, "length").get());
}

// A message as the engine hands it over: nothing of it is converted until the core asks.
class js_message final : public posted_message {
 public:
  explicit js_message(JSCValue* value) : m_value(value) {}

  std::optional<std::string> text(std::string_view name, std::size_t max_units) override {
    if (!jsc_value_is_object(m_value)) return std::nullopt;
    auto v = member(m_value, name);
    if (!v || !jsc_value_is_string(v.get()) || string_length(v.get()) > static_cast<double>(max_units)) {
      return std::nullopt;
    }
    g_char_ptr converted(jsc_value_to_string(v.get()));
    if (!converted.get()) return std::nullopt;
    return std::string(converted.get());
  }

  std::optional<std::size_t> length(std::string_view name) override {
    if (!jsc_value_is_object(m_value)) return std::nullopt;
    auto v = member(m_value, name);
    if (!v || !jsc_value_is_string(v.get())) return std::nullopt;
    return static_cast<std::size_t>(string_length(v.get()));
  }

 private:
  JSCValue* m_value;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer user_data) {
  auto& rec = *static_cast<window_record*>(user_data);
  // The reply object routes the answer to the document that posted the message; if that
  // document has gone, WebKit discards it. Unanswered, WebKit answers undefined.
  auto held_reply = reply_ptr::share(reply);
  auto js_context = g_object_ptr<JSCContext>::share(jsc_value_get_context(value));
  message_reply answer;
  answer.deliver = [held_reply, js_context](std::string envelope) {
    g_autoptr(JSCValue) result = jsc_value_new_string(js_context.get(), envelope.c_str());
    webkit_script_message_reply_return_value(held_reply.get(), result);
  };
  answer.drop = [] {};
  js_message message(value);
  const bool handled = guarded("bridge call", [&] {
    rec.core.message_received(message, std::move(answer));
    return true;
  });
  // The page still gets an answer when handling failed.
  if (!handled) webkit_script_message_reply_return_error_message(reply, "the call failed in the shell");
  return TRUE;
}

// navigator.setAppBadge and clearAppBadge of the window's document (js/badge.js).
void on_badge_message(WebKitUserContentManager*, JSCValue* value, gpointer user_data) {
  auto& rec = *static_cast<window_record*>(user_data);
  js_message message(value);
  guarded("badge", [&] { rec.core.badge_message(message); });
}

// ---------------------------------------------------------------------------------------------
// Developer tools (development builds only): the inspector and console messages on standard error.

#ifdef WEBSHELL_DEVELOPER_TOOLS
// One line per console message (see console_line).
void on_console_message(WebKitUserContentManager*, JSCValue* value, gpointer) {
  guarded("console", [&] {
    if (!jsc_value_is_string(value)) return;
    g_char_ptr text(jsc_value_to_string(value));
    if (!text.get()) return;
    const std::string line = console_line(text.get());
    std::fwrite(line.data(), 1, line.size(), stderr);
  });
}

// The console forwarder itself is one of the window's scripts (see window_scripts).
void enable_developer_tools(WebKitWebView* view, WebKitUserContentManager* manager) {
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  const std::string detailed = std::string("script-message-received::") + k_console_channel;
  g_signal_connect(manager, detailed.c_str(), G_CALLBACK(on_console_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, k_console_channel, nullptr);
}
#endif

}  // namespace

// ---------------------------------------------------------------------------------------------
// What the core asks of the window.

void window_record::load(const std::string& url) {
  webkit_web_view_load_uri(view, url.c_str());
}

void window_record::run_script(const std::string& source) {
  // A world of the shell's own: the page's scripts share the document but not its globals.
  webkit_web_view_evaluate_javascript(view, source.c_str(), static_cast<gssize>(source.size()), "webshell",
                                      nullptr, nullptr, nullptr, nullptr);
}

void window_record::evaluate(const std::string& body, std::function<void(std::optional<std::string>)> done) {
  const std::string source = "(function () {\n" + body + "\n})()";
  using done_fn = std::function<void(std::optional<std::string>)>;
  webkit_web_view_evaluate_javascript(
      view, source.c_str(), static_cast<gssize>(source.size()), "webshell", nullptr, nullptr,
      +[](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<done_fn> fn(static_cast<done_fn*>(data));
        GError* error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
        std::optional<std::string> text;
        if (value != nullptr && jsc_value_is_string(value)) {
          g_char_ptr converted(jsc_value_to_string(value));
          if (converted.get()) text = converted.get();
        }
        if (error != nullptr) g_error_free(error);
        guarded("script result", [&] { (*fn)(std::move(text)); });
      },
      new done_fn(std::move(done)));
}

void window_record::reload() {
  webkit_web_view_reload(view);
}

// The error page is the engine's "alternate" content for the failed address, without a base: its
// document has an opaque origin. A page of an https origin could not even reach a local
// development server, and would be judged as the failed address.
void window_record::show_error_page(const std::string& html, const std::string& address) {
  error_page_loading = true;
  webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
}

void window_record::set_timer(window_timer which, std::chrono::milliseconds after) {
  guint& source = timers[static_cast<int>(which)];
  if (source != 0) g_source_remove(std::exchange(source, 0));
  if (after.count() <= 0) return;
  struct due {
    window_record* rec;
    window_timer which;
  };
  source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(after.count()),
      [](gpointer data) -> gboolean {
        const auto* d = static_cast<due*>(data);
        d->rec->timers[static_cast<int>(d->which)] = 0;
        guarded("timer", [d] { d->rec->core.timer_due(d->which); });
        return G_SOURCE_REMOVE;
      },
      new due{this, which}, [](gpointer data) { delete static_cast<due*>(data); });
}

void window_record::dismiss_dialog() {
  if (shown_dialog == nullptr) return;
  webkit_script_dialog_close(shown_dialog);
  webkit_script_dialog_unref(std::exchange(shown_dialog, nullptr));
}

void window_record::hide() {
  gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
}

void window_record::set_title(const std::string& title) {
  gtk_window_set_title(window, title.c_str());
}

// With a token: under Wayland the toolkit's next activation request is made with it (the display's
// startup notification id; without one the toolkit asks with a token of its own, which a compositor
// that guards the focus refuses); under X11 the window takes the time it carries.
void window_record::present(const std::string& activation_token) {
  if (!activation_token.empty()) {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
      gdk_wayland_display_set_startup_notification_id(display, activation_token.c_str());
    } else
#endif
    {
      gtk_window_set_startup_id(window, activation_token.c_str());
    }
  }
  gtk_window_present(window);
}

// gtk_window_destroy, not gtk_window_close: the page is not asked (again). The record goes with the
// window (see connect_application), so not while the core that asked is still on the stack: on the
// next turn of the loop.
void window_record::destroy() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer w) -> gboolean {
        gtk_window_destroy(GTK_WINDOW(w));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window), g_object_unref);
}

// A web process that does not answer (hung) cannot be asked and would keep the window forever.
bool window_record::can_ask_page() {
  return webkit_web_view_get_is_web_process_responsive(view) != FALSE;
}

window_record* record_of_view(const app_state& state, WebKitWebView* view) {
  for (const auto& w : state.backend->windows) {
    if (w->view == view) return w.get();
  }
  return nullptr;
}

support::result<void> connect_web_view(window_record& rec, WebKitUserContentManager* manager) {
  const std::string channel(k_channel);
  const std::string detailed = "script-message-with-reply-received::" + channel;
  g_signal_connect(manager, detailed.c_str(), G_CALLBACK(on_script_message), &rec);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, channel.c_str(),
                                                                              nullptr)) {
    return support::fail("cannot register the bridge channel");
  }
  const std::string badge = "script-message-received::" + std::string(k_badge_channel);
  g_signal_connect(manager, badge.c_str(), G_CALLBACK(on_badge_message), &rec);
  webkit_user_content_manager_register_script_message_handler(manager, std::string(k_badge_channel).c_str(),
                                                              nullptr);
#ifdef WEBSHELL_DEVELOPER_TOOLS
  enable_developer_tools(rec.view, manager);
#endif
  register_asset_origin(*rec.state, rec.view);
  g_signal_connect(rec.view, "load-changed", G_CALLBACK(on_load_changed), &rec);
  g_signal_connect(rec.view, "notify::uri", G_CALLBACK(on_uri_changed), &rec);
  g_signal_connect(rec.view, "decide-policy", G_CALLBACK(on_decide_policy), &rec);
  g_signal_connect(rec.view, "create", G_CALLBACK(on_create), &rec);
  g_signal_connect(rec.view, "script-dialog", G_CALLBACK(on_script_dialog), &rec);
  g_signal_connect(rec.view, "load-failed", G_CALLBACK(on_load_failed), &rec);
  g_signal_connect(rec.view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), &rec);
  g_signal_connect(rec.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &rec);
  connect_permissions(rec);
  return {};
}

}  // namespace webshell::detail
