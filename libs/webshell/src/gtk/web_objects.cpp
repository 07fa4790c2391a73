// The web view's side of the GTK backend: the asset origin, navigation decisions and links out,
// failed loads and their error page, the bridge channel, and (development builds) the inspector
// and console. Every callback the engine calls keeps exceptions inside (see guarded).
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "gtk/gtk_objects.hpp"
#include "support/process.hpp"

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

// The committed document changes only on navigation, while a page may call the bridge thousands
// of times in between: its origin is judged here, once per change, not once per message.
void set_committed(window_record& rec, const char* uri, bool local) {
  rec.committed_url = uri ? uri : "";
  rec.committed_origin = document_origin(rec.committed_url);
  rec.committed_local = local && is_asset_origin(rec.committed_url);
}

// ---------------------------------------------------------------------------------------------
// Links out: new windows and mail and telephone addresses go to the desktop's opener.

// Starts the opener with the address as its one argument (never through a shell) and lets GLib
// reap it when it ends, so the main thread never waits for it.
void open_outside(const app_state& state, const std::string& address) {
  auto pid = support::spawn(state.opener, {address});
  if (!pid) {
    const std::string line = "webshell: cannot open " + address + ": " + pid.error().message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return;
  }
  g_child_watch_add(
      *pid, [](GPid, gint, gpointer) {}, nullptr);
}

// target=_blank and window.open (which the engine allows only with a user gesture): the shell has
// one window, so a web address opens in the user's browser and nothing opens here.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer user_data) {
  const auto* rec = static_cast<const window_record*>(user_data);
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  guarded("new window", [&] {
    const link_route r = route_link(target ? target : "", /*new_window=*/true);
    if (r.route == link_route::kind::outside) open_outside(*rec->state, r.address);
  });
  return nullptr;
}

// A remote page must not be able to put an asset-origin document in the window (it would be a
// local page, admitted to every command): navigations there are refused unless the shell started
// them or the committed document is itself local. Should the engine commit an asset-origin
// document without asking (none is known to), it is judged as remote all the same, since only an
// allowed decision marks the next document local.
// Whether the window may go where `action` leads; mail and telephone links go out on the way.
bool navigation_allowed(window_record& rec, WebKitNavigationAction* action) {
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target_url = target ? target : "";
  const bool shell_started = std::exchange(rec.shell_load, false);
  // Closing navigates the page away to an empty document (see ask_page_to_close).
  if (rec.leaving && target_url == "about:blank") {
    rec.next_local = false;
    return true;
  }
  if (!shell_started) {
    // mailto: and tel: go to the system's handler, for a navigation the user started (a click, a
    // key), so that a page cannot launch another program on its own; schemes the window cannot
    // show are refused instead of replacing the application with the engine's error page.
    const link_route r = route_link(target_url, /*new_window=*/false);
    if (r.route == link_route::kind::outside && webkit_navigation_action_is_user_gesture(action)) {
      open_outside(*rec.state, r.address);
    }
    if (r.route != link_route::kind::window) return false;
  }
  if (!asset_navigation_allowed(target_url, shell_started, rec.committed_local)) return false;
  rec.next_local = is_asset_origin(target_url);
  return true;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // Should the decision fail, the navigation is refused.
  if (guarded("navigation",
              [&] { return navigation_allowed(*static_cast<window_record*>(user_data), action); })) {
    return FALSE;  // the engine's default: use
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Failed loads: an error page with Retry, retries with back-off and when the network comes back,
// and one automatic reload after the web process crashed.

}  // namespace

void retry_now(window_record& rec) {
  if (rec.retry_source != 0) g_source_remove(rec.retry_source);
  rec.retry_source = 0;
  webkit_web_view_load_uri(rec.view, rec.failed_uri.c_str());
}

namespace {

// Each failure waits longer than the one before (see next_retry_seconds).
void schedule_retry(window_record& rec) {
  if (rec.retry_source != 0) g_source_remove(rec.retry_source);
  rec.retry_seconds = next_retry_seconds(rec.retry_seconds);
  rec.retry_source = g_timeout_add_seconds(
      rec.retry_seconds,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<window_record*>(data);
        r->retry_source = 0;
        retry_now(*r);
        return G_SOURCE_REMOVE;
      },
      &rec);
}

// The network came back: every window that shows an error page tries again at once.
void on_network_changed(GNetworkMonitor*, gboolean available, gpointer user_data) {
  guarded("network change", [&] {
    if (!available) return;
    for (const auto& w : static_cast<app_state*>(user_data)->backend->windows) {
      if (w->showing_error) retry_now(*w);
    }
  });
}

// The network monitor is started by the first failed load, not at start-up: asking the system for
// the network's state costs time that the first page should not wait for.
void watch_network(app_state& state) {
  if (std::exchange(state.backend->watching_network, true)) return;
  g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(on_network_changed),
                   &state);
}

// The error page is the engine's "alternate" content for the failed address, without a base: its
// document has an opaque origin, which the bridge refuses (it is not the failed address's origin,
// which the web view reports as its address meanwhile). A page of https origin could not even
// reach a local development server, and would be judged as the failed address.
void show_error(window_record& rec, load_failure why, const char* uri) {
  watch_network(*rec.state);
  rec.failed_uri = uri ? uri : "";
  rec.error_pending = true;
  const std::string page = error_page(*rec.state, why, rec.failed_uri);
  webkit_web_view_load_alternate_html(rec.view, page.c_str(), rec.failed_uri.c_str(), nullptr);
  schedule_retry(rec);
}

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
  // A cancelled load, or one the shell refused (a policy decision), leaves the page as it is.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR) {
    return FALSE;
  }
  // Should the error page fail, the engine shows its own.
  return guarded("failed load", [&]() -> gboolean {
    show_error(*static_cast<window_record*>(user_data), classify(error), uri);
    return TRUE;
  });
}

// A certificate that is not trusted is never accepted: the error page says so.
gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                       gpointer user_data) {
  return guarded("certificate error", [&]() -> gboolean {
    show_error(*static_cast<window_record*>(user_data), load_failure::certificate, uri);
    return TRUE;
  });
}

// A crashed web process leaves a frozen window: the page is reloaded once; a second crash before
// a document loaded normally again shows the error page.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer user_data) {
  auto* rec = static_cast<window_record*>(user_data);
  if (rec->crashes++ == 0) {
    rec->crash_reload = true;
    if (rec->showing_error) {
      retry_now(*rec);
    } else {
      webkit_web_view_reload(view);
    }
    return;
  }
  guarded("web process ended", [&] {
    show_error(*rec, load_failure::crashed,
               rec->showing_error ? rec->failed_uri.c_str() : rec->committed_url.c_str());
  });
}

// ---------------------------------------------------------------------------------------------
// Bridge channel.

// A member of a posted message object: a new reference, or nothing when the message is not an
// object (the engine boxes nothing for a primitive here: a string has no such member).
g_object_ptr<JSCValue> member(JSCValue* object, const char* name) {
  return g_object_ptr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
}

// The length of a JavaScript string in UTF-16 units, read without converting it.
double string_length(JSCValue* value) {
  return jsc_value_to_double(member(value, "length").get());
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer user_data) {
  auto* rec = static_cast<window_record*>(user_data);
  // The key is checked before anything else is read, in time that does not depend on what else
  // the message holds: any frame can post to the channel, and a flood of large messages without
  // the key must cost next to nothing here. Whatever fails it gets no answer (WebKit answers
  // undefined).
  if (!jsc_value_is_object(value)) return TRUE;
  auto key = member(value, "key");
  if (!jsc_value_is_string(key.get()) || string_length(key.get()) != 32) return TRUE;
  g_char_ptr key_text(jsc_value_to_string(key.get()));
  if (!key_text.get() || !accepts_key(*rec->state, key_text.get())) return TRUE;

  // The reply object routes the answer to the document that posted the message; if that
  // document has gone, WebKit discards it.
  auto held_reply = reply_ptr::share(reply);
  auto js_context = g_object_ptr<JSCContext>::share(jsc_value_get_context(value));
  deliver_fn deliver = [held_reply, js_context](std::string envelope) {
    g_autoptr(JSCValue) answer = jsc_value_new_string(js_context.get(), envelope.c_str());
    webkit_script_message_reply_return_value(held_reply.get(), answer);
  };

  auto origin = member(value, "origin");
  auto call = member(value, "call");
  if (!jsc_value_is_string(origin.get()) || !jsc_value_is_string(call.get())) {
    deliver(bridge::encode_failure("invalid call: not a message of the global script interface"));
    return TRUE;
  }
  // Every UTF-16 unit is at least one byte of UTF-8: a text longer than the limit in units is too
  // large, and is refused without converting it.
  if (string_length(call.get()) > static_cast<double>(bridge::k_max_call_bytes)) {
    deliver(bridge::encode_failure(bridge::k_too_large_text));
    return TRUE;
  }
  g_char_ptr origin_text(jsc_value_to_string(origin.get()));
  g_char_ptr call_text(jsc_value_to_string(call.get()));

  call_site site;
  site.window_label = rec->label;
  site.webview_label = rec->webview_label;
  site.committed_url = rec->committed_url;
  site.committed_origin = rec->committed_origin;
  site.local = rec->committed_local;
  const bool handled = guarded("bridge call", [&] {
    handle_call(*rec->state, origin_text.get() ? origin_text.get() : "",
                call_text.get() ? call_text.get() : "", site, std::move(deliver));
    return true;
  });
  // The page still gets an answer when handling failed.
  if (!handled)
    webkit_script_message_reply_return_error_message(held_reply.get(), "the call failed in the shell");
  return TRUE;
}

// The URL that calls are judged by is the committed document's, never the target of a
// navigation that has started but not yet committed.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
  guarded("load", [&] {
    auto* rec = static_cast<window_record*>(user_data);
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        rec->navigating = true;
        break;
      case WEBKIT_LOAD_COMMITTED:
        rec->navigating = false;
        set_committed(*rec, webkit_web_view_get_uri(view), std::exchange(rec->next_local, false));
        // Any other document ends the error page and its retries.
        rec->showing_error = std::exchange(rec->error_pending, false);
        if (!rec->showing_error) {
          if (rec->retry_source != 0) g_source_remove(rec->retry_source);
          rec->retry_source = 0;
          rec->retry_seconds = 0;
        }
        break;
      case WEBKIT_LOAD_REDIRECTED:
        break;
      case WEBKIT_LOAD_FINISHED:
        rec->navigating = false;
        // The reload after a crash does not count as a document that loaded normally.
        if (!std::exchange(rec->crash_reload, false) && !rec->showing_error) rec->crashes = 0;
        break;
    }
  });
}

// Same-document navigations (history.pushState, fragment changes) change the URI without a
// load; they belong to the committed document and can move its path, never its origin.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer user_data) {
  guarded("address change", [&] {
    auto* rec = static_cast<window_record*>(user_data);
    if (rec->navigating) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (document_origin(uri ? uri : "") != rec->committed_origin) return;
    set_committed(*rec, uri, rec->committed_local);
  });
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

void enable_developer_tools(WebKitWebView* view, WebKitUserContentManager* manager) {
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  const std::string source = console_script();
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  const std::string detailed = std::string("script-message-received::") + k_console_channel;
  g_signal_connect(manager, detailed.c_str(), G_CALLBACK(on_console_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, k_console_channel, nullptr);
}
#endif

}  // namespace

support::result<void> connect_web_view(window_record& rec, WebKitUserContentManager* manager) {
  const std::string channel(k_channel);
  const std::string detailed = "script-message-with-reply-received::" + channel;
  g_signal_connect(manager, detailed.c_str(), G_CALLBACK(on_script_message), &rec);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, channel.c_str(),
                                                                              nullptr)) {
    return support::fail("cannot register the bridge channel");
  }
#ifdef WEBSHELL_DEVELOPER_TOOLS
  enable_developer_tools(rec.view, manager);
#endif
  register_asset_origin(*rec.state, rec.view);
  g_signal_connect(rec.view, "load-changed", G_CALLBACK(on_load_changed), &rec);
  g_signal_connect(rec.view, "notify::uri", G_CALLBACK(on_uri_changed), &rec);
  g_signal_connect(rec.view, "decide-policy", G_CALLBACK(on_decide_policy), &rec);
  g_signal_connect(rec.view, "create", G_CALLBACK(on_create), &rec);
  g_signal_connect(rec.view, "load-failed", G_CALLBACK(on_load_failed), &rec);
  g_signal_connect(rec.view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), &rec);
  g_signal_connect(rec.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &rec);
  return {};
}

}  // namespace webshell::detail
