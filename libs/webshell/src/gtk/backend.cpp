// GTK 4 + WebKitGTK 6.0 backend: the application object, the default menu, windows with one web
// view each, the bridge's message channel and the asset origin.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/app_state.hpp"
#include "common/backend.hpp"
#include "gtk/downloads.hpp"
#include "gtk/website_data.hpp"
#include "support/handle.hpp"
#include "support/process.hpp"

#ifdef WEBSHELL_DEVELOPER_TOOLS
namespace webshell {
extern const std::string_view k_console_script;  // js/console.js, embedded by the build
}
#endif

namespace webshell::detail {
namespace {

template <class T>
using g_object_ptr = support::ref_ptr<T, g_object_ref, g_object_unref>;
// The script message reply is a boxed type with its own reference count, not a GObject.
using reply_ptr = support::ref_ptr<WebKitScriptMessageReply, webkit_script_message_reply_ref,
                                   webkit_script_message_reply_unref>;
using g_char_ptr = support::handle<char, g_free>;

// One window of the shell and what the bridge needs to know about its web view.
struct window_record {
  app_state* state = nullptr;
  std::string label;
  std::string webview_label;
  GtkWindow* window = nullptr;        // owned by GTK (the application keeps it)
  WebKitWebView* view = nullptr;      // owned by the window
  std::string committed_url;          // the document the web view shows now
  std::string committed_origin;       // its origin, as the document itself reports it
  bool committed_local = false;       // an asset-origin document that the shell put there
  bool navigating = false;            // a provisional load is under way
  bool shell_load = false;            // the next navigation decision is for a load the shell started
  bool next_local = false;            // the navigation allowed last goes to a local document
  // Failed loads: the address that failed, whether the error page is on its way or showing, and
  // the pending automatic retry with its back-off.
  std::string failed_uri;
  bool error_pending = false;
  bool showing_error = false;
  guint retry_source = 0;
  guint retry_seconds = 0;
  // Crashes of the web process since the last document that loaded normally.
  int crashes = 0;
  bool crash_reload = false;

  window_record() = default;
  window_record(const window_record&) = delete;
  window_record& operator=(const window_record&) = delete;
  ~window_record() {
    if (retry_source != 0) g_source_remove(retry_source);
  }
};

}  // namespace

struct backend_data {
  GtkApplication* gtk_app = nullptr;
  WebKitNetworkSession* session = nullptr;  // website data and downloads of every web view
  const std::function<void()>* on_ready = nullptr;
  std::vector<std::unique_ptr<window_record>> windows;
  bool scheme_registered = false;
  int exit_code = 0;
  bool quitting = false;
};

namespace {

// GTK requires its loop on the process's main thread, whose thread id is the process id.
bool on_main_thread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

// ---------------------------------------------------------------------------------------------
// Asset origin: webshell://localhost/<path>, served from the compiled-in table.

void serve_asset(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* state = static_cast<const app_state*>(user_data);
  const char* raw_uri = webkit_uri_scheme_request_get_uri(request);
  auto asset = serve_asset_request(*state, raw_uri ? raw_uri : "");
  if (!asset) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  const std::string media_type(asset->media_type);
  const gsize size = asset->body.size();
  // GBytes takes the decompressed copy; nothing is cached between requests.
  auto* owned = new std::string(std::move(asset->body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                       [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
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
  g_child_watch_add(*pid, [](GPid, gint, gpointer) {}, nullptr);
}

// target=_blank and window.open (which the engine allows only with a user gesture): the shell has
// one window, so a web address opens in the user's browser and nothing opens here.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer user_data) {
  const auto* rec = static_cast<const window_record*>(user_data);
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  try {
    const link_route r = route_link(target ? target : "", /*new_window=*/true);
    if (r.route == link_route::kind::outside) open_outside(*rec->state, r.address);
  } catch (const std::exception&) {
    // Exceptions never cross into the toolkit's callbacks: the link opens nowhere.
  }
  return nullptr;
}

// A remote page must not be able to put an asset-origin document in the window (it would be a
// local page, admitted to every command): navigations there are refused unless the shell started
// them or the committed document is itself local. Should the engine commit an asset-origin
// document without asking (none is known to), it is judged as remote all the same, since only an
// allowed decision marks the next document local.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* rec = static_cast<window_record*>(user_data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target_url = target ? target : "";
  const bool shell_started = std::exchange(rec->shell_load, false);
  if (!shell_started) {
    // mailto: and tel: go to the system's handler, for a navigation the user started (a click, a
    // key), so that a page cannot launch another program on its own; schemes the window cannot
    // show are refused instead of replacing the application with the engine's error page.
    link_route r;
    try {
      r = route_link(target_url, /*new_window=*/false);
      if (r.route == link_route::kind::outside && webkit_navigation_action_is_user_gesture(action)) {
        open_outside(*rec->state, r.address);
      }
    } catch (const std::exception&) {
      r.route = link_route::kind::refused;  // exceptions never cross into the toolkit's callbacks
    }
    if (r.route != link_route::kind::window) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  if (!asset_navigation_allowed(target_url, shell_started, rec->committed_local)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  rec->next_local = is_asset_origin(target_url);
  return FALSE;  // the engine's default: use
}

// ---------------------------------------------------------------------------------------------
// Failed loads: an error page with Retry, retries with back-off and when the network comes back,
// and one automatic reload after the web process crashed.

constexpr guint k_first_retry_seconds = 2;
constexpr guint k_last_retry_seconds = 60;

void retry_now(window_record& rec) {
  if (rec.retry_source != 0) g_source_remove(rec.retry_source);
  rec.retry_source = 0;
  webkit_web_view_load_uri(rec.view, rec.failed_uri.c_str());
}

// Each failure waits twice as long as the one before, up to a minute.
void schedule_retry(window_record& rec) {
  if (rec.retry_source != 0) g_source_remove(rec.retry_source);
  rec.retry_seconds = rec.retry_seconds == 0 ? k_first_retry_seconds : std::min(rec.retry_seconds * 2, k_last_retry_seconds);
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

// The error page is the engine's "alternate" content for the failed address, without a base: its
// document has an opaque origin, which the bridge refuses (it is not the failed address's origin,
// which the web view reports as its address meanwhile). A page of https origin could not even
// reach a local development server, and would be judged as the failed address.
void show_error(window_record& rec, load_failure why, const char* uri) {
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
  try {
    show_error(*static_cast<window_record*>(user_data), classify(error), uri);
  } catch (const std::exception&) {
    return FALSE;  // exceptions never cross into the toolkit's callbacks: the engine's own page
  }
  return TRUE;
}

// A certificate that is not trusted is never accepted: the error page says so.
gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer user_data) {
  try {
    show_error(*static_cast<window_record*>(user_data), load_failure::certificate, uri);
  } catch (const std::exception&) {
    return FALSE;
  }
  return TRUE;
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
  try {
    show_error(*rec, load_failure::crashed, rec->showing_error ? rec->failed_uri.c_str() : rec->committed_url.c_str());
  } catch (const std::exception&) {
    // Exceptions never cross into the toolkit's callbacks.
  }
}

// The network came back: every window that shows an error page tries again at once.
void on_network_changed(GNetworkMonitor*, gboolean available, gpointer user_data) {
  if (!available) return;
  for (const auto& w : static_cast<app_state*>(user_data)->backend->windows) {
    if (w->showing_error) retry_now(*w);
  }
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
  try {
    handle_call(*rec->state, origin_text.get() ? origin_text.get() : "", call_text.get() ? call_text.get() : "",
                site, std::move(deliver));
  } catch (const std::exception& e) {
    // Exceptions never cross into the toolkit's callbacks; the page still gets its answer.
    webkit_script_message_reply_return_error_message(held_reply.get(), e.what());
  }
  return TRUE;
}

// The URL that calls are judged by is the committed document's, never the target of a
// navigation that has started but not yet committed.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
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
}

// Same-document navigations (history.pushState, fragment changes) change the URI without a
// load; they belong to the committed document and can move its path, never its origin.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer user_data) {
  auto* rec = static_cast<window_record*>(user_data);
  if (rec->navigating) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (document_origin(uri ? uri : "") != rec->committed_origin) return;
  set_committed(*rec, uri, rec->committed_local);
}

// ---------------------------------------------------------------------------------------------
// Developer tools (development builds only): the inspector and console messages on standard error.

#ifdef WEBSHELL_DEVELOPER_TOOLS
constexpr const char* k_console_channel = "webshell_console";

// One line per console message. Control characters of the page's text are shown as "?", so a
// page cannot move the terminal's cursor or colour what follows.
void on_console_message(WebKitUserContentManager*, JSCValue* value, gpointer) {
  if (!jsc_value_is_string(value)) return;
  g_char_ptr text(jsc_value_to_string(value));
  if (!text.get()) return;
  std::string line = "[console] ";
  for (const char* c = text.get(); *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    line += (byte < 0x20 || byte == 0x7f) ? '?' : *c;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void enable_developer_tools(WebKitWebView* view, WebKitUserContentManager* manager) {
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  std::string source(k_console_script);
  const std::string placeholder = "__WEBSHELL_CONSOLE_CHANNEL__";
  source.replace(source.find(placeholder), placeholder.size(), k_console_channel);
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  const std::string detailed = std::string("script-message-received::") + k_console_channel;
  g_signal_connect(manager, detailed.c_str(), G_CALLBACK(on_console_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, k_console_channel, nullptr);
}
#endif

// ---------------------------------------------------------------------------------------------
// Windows and the default menu.

void set_default_icon(GtkWidget* widget, gpointer user_data) {
  auto* state = static_cast<app_state*>(user_data);
  const auto& icon = state->ctx.data->default_icon;
  if (icon.rgba.empty() || icon.width == 0) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  g_autoptr(GBytes) pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  g_autoptr(GdkTexture) texture = gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                         GDK_MEMORY_R8G8B8A8, pixels, icon.width * 4);
  GList list{texture, nullptr, nullptr};
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), &list);
}

WebKitWebView* active_view(backend_data& b) {
  GtkWindow* active = gtk_application_get_active_window(b.gtk_app);
  for (const auto& w : b.windows) {
    if (w->window == active) return w->view;
  }
  return nullptr;
}

window_record* record_of(backend_data& b, GtkWindow* window) {
  for (const auto& w : b.windows) {
    if (w->window == window) return w.get();
  }
  return nullptr;
}

// Closing asks the page first: the engine runs its beforeunload handlers, which may show their
// "leave this page?" dialog, and emits "close" once the page agrees (see on_page_agreed). A web
// process that does not answer (hung) cannot be asked and would keep the window forever: it is
// closed at once.
void ask_page_to_close(window_record& rec) {
  if (!webkit_web_view_get_is_web_process_responsive(rec.view)) {
    gtk_window_destroy(rec.window);  // `rec` goes with it (on_window_removed)
    return;
  }
  webkit_web_view_try_close(rec.view);
}

// The page agreed to close (or had nothing to ask): the window goes, and with the last one the
// application. gtk_window_destroy, not gtk_window_close: the page is not asked a second time.
void on_page_agreed(WebKitWebView*, gpointer user_data) {
  gtk_window_destroy(static_cast<window_record*>(user_data)->window);
}

// The window manager's close button and Ctrl+W (gtk_window_close) come here: the window stays
// until the page agreed.
gboolean on_close_request(GtkWindow*, gpointer user_data) {
  ask_page_to_close(*static_cast<window_record*>(user_data));
  return TRUE;
}

void quit_with(app_state& state, int code) {
  auto& b = *state.backend;
  if (b.quitting) return;
  b.quitting = true;
  b.exit_code = code;
  g_application_quit(G_APPLICATION(b.gtk_app));
}

void on_window_removed(GtkApplication*, GtkWindow* window, gpointer user_data) {
  auto* state = static_cast<app_state*>(user_data);
  auto& ws = state->backend->windows;
  std::erase_if(ws, [window](const auto& w) { return w->window == window; });
  // The last window closing asks the application whether it may exit, and ends the loop with 0.
  if (ws.empty() && confirm_exit(*state, 0)) quit_with(*state, 0);
}

struct edit_action {
  const char* name;
  const char* command;
};
constexpr edit_action k_edit_actions[] = {
    {"undo", WEBKIT_EDITING_COMMAND_UNDO}, {"redo", WEBKIT_EDITING_COMMAND_REDO},
    {"cut", WEBKIT_EDITING_COMMAND_CUT},   {"copy", WEBKIT_EDITING_COMMAND_COPY},
    {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

void install_default_menu(app_state& state) {
  GtkApplication* gtk_app = state.backend->gtk_app;
  auto add = [&](const char* name, GCallback cb, gpointer data) {
    g_autoptr(GSimpleAction) action = g_simple_action_new(name, nullptr);
    g_signal_connect(action, "activate", cb, data);
    g_action_map_add_action(G_ACTION_MAP(gtk_app), G_ACTION(action));
  };
  add("quit", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
        auto* s = static_cast<app_state*>(d);
        // Every page is asked first; the last window closing ends the application (see
        // on_window_removed). Without windows there is nobody to ask.
        if (s->backend->windows.empty()) {
          if (confirm_exit(*s, 0)) quit_with(*s, 0);
          return;
        }
        std::vector<GtkWindow*> windows;
        for (const auto& w : s->backend->windows) windows.push_back(w->window);
        for (GtkWindow* w : windows) {
          if (window_record* rec = record_of(*s->backend, w)) ask_page_to_close(*rec);
        }
      }),
      &state);
  add("close-window", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
        auto* s = static_cast<app_state*>(d);
        if (GtkWindow* w = gtk_application_get_active_window(s->backend->gtk_app)) gtk_window_close(w);
      }),
      &state);
  for (const auto& e : k_edit_actions) {
    add(e.name, G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer d) {
          auto* s = static_cast<app_state*>(d);
          const char* name = g_action_get_name(G_ACTION(action));
          for (const auto& ea : k_edit_actions) {
            if (std::string_view(ea.name) == name) {
              if (WebKitWebView* v = active_view(*s->backend)) webkit_web_view_execute_editing_command(v, ea.command);
            }
          }
        }),
        &state);
  }

  add("reload", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
        auto& b = *static_cast<app_state*>(d)->backend;
        window_record* rec = record_of(b, gtk_application_get_active_window(b.gtk_app));
        if (rec == nullptr) return;
        // On the error page, reloading is Retry: the failed address again.
        if (rec->showing_error) {
          retry_now(*rec);
        } else {
          webkit_web_view_reload(rec->view);
        }
      }),
      &state);
#ifdef WEBSHELL_DEVELOPER_TOOLS
  add("inspector", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
        if (WebKitWebView* v = active_view(*static_cast<app_state*>(d)->backend)) {
          webkit_web_inspector_show(webkit_web_view_get_inspector(v));
        }
      }),
      &state);
  const char* inspector_accels[] = {"<Control><Shift>i", nullptr};
  gtk_application_set_accels_for_action(gtk_app, "app.inspector", inspector_accels);
#endif

  // Quit, Close Window, Reload, Undo and Redo have accelerators of their own. The web view offers
  // every key to the page first and passes the application's accelerators on only when the page
  // did not handle the key, so an editor's own Ctrl+Z still wins. Cut, Copy, Paste and Select All
  // need none: the web view handles their keys natively.
  struct accel {
    const char* action;
    const char* keys[3];
  };
  static constexpr accel k_accels[] = {
      {"app.quit", {"<Control>q", nullptr, nullptr}},
      {"app.close-window", {"<Control>w", nullptr, nullptr}},
      {"app.reload", {"F5", "<Control>r", nullptr}},
      {"app.undo", {"<Control>z", nullptr, nullptr}},
      {"app.redo", {"<Control><Shift>z", nullptr, nullptr}},
  };
  for (const auto& a : k_accels) gtk_application_set_accels_for_action(gtk_app, a.action, a.keys);

  g_autoptr(GMenu) menubar = g_menu_new();
  g_autoptr(GMenu) file = g_menu_new();
  g_menu_append(file, "Reload", "app.reload");
  g_menu_append(file, "Close Window", "app.close-window");
  g_menu_append(file, "Quit", "app.quit");
  g_autoptr(GMenu) edit = g_menu_new();
  g_menu_append(edit, "Undo", "app.undo");
  g_menu_append(edit, "Redo", "app.redo");
  g_menu_append(edit, "Cut", "app.cut");
  g_menu_append(edit, "Copy", "app.copy");
  g_menu_append(edit, "Paste", "app.paste");
  g_menu_append(edit, "Select All", "app.select-all");
  g_menu_append_submenu(menubar, "File", G_MENU_MODEL(file));
  g_menu_append_submenu(menubar, "Edit", G_MENU_MODEL(edit));
  gtk_application_set_menubar(gtk_app, G_MENU_MODEL(menubar));
}

}  // namespace

void post_to_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

support::result<void> backend_build(app_state& state) {
  if (!on_main_thread()) return support::fail("the event loop must run on the main thread");
  const std::string id(state.ctx.data->app.identifier);
  // Before the display opens: the identifier becomes the program name, which names the window class.
  WebKitNetworkSession* session = open_website_data(id);
  if (!gtk_init_check()) return support::fail("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
  auto* b = new backend_data();  // lives until the process ends
  state.backend = b;
  b->session = session;
  watch_downloads(session);
  // Not unique: every start is its own application, as on macOS.
  b->gtk_app = gtk_application_new(g_application_id_is_valid(id.c_str()) ? id.c_str() : nullptr,
                                   G_APPLICATION_NON_UNIQUE);
  // The shell ships no resources of its own. Without a base path GtkApplication's start-up, which
  // runs before the first window can open, skips looking for menus, a help overlay and an icon
  // directory under /app/kova/desktop: none of them exists.
  g_application_set_resource_base_path(G_APPLICATION(b->gtk_app), nullptr);
  g_signal_connect(b->gtk_app, "window-removed", G_CALLBACK(on_window_removed), &state);
  g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(on_network_changed), &state);
  g_signal_connect(b->gtk_app, "startup", G_CALLBACK(+[](GApplication*, gpointer d) {
                     install_default_menu(*static_cast<app_state*>(d));
                   }),
                   &state);
  return {};
}

int backend_run(app_state& state, const std::function<void()>& on_ready) {
  auto& b = *state.backend;
  b.on_ready = &on_ready;
  g_signal_connect(b.gtk_app, "activate", G_CALLBACK(+[](GApplication* a, gpointer d) {
                     auto* s = static_cast<app_state*>(d);
                     // The application stays alive between windows; it ends when the last
                     // window closes or Quit is chosen, and the run-event handler agrees.
                     g_application_hold(a);
                     (*s->backend->on_ready)();
                   }),
                   &state);
  g_application_run(G_APPLICATION(b.gtk_app), 0, nullptr);
  return b.exit_code;
}

void backend_quit(app_state& state, int code) { quit_with(state, code); }

support::result<window_handle> backend_create_window(app_state& state, window_options options) {
  auto& b = *state.backend;
  for (const auto& w : b.windows) {
    if (w->label == options.label) return support::fail("a window labelled " + options.label + " already exists");
  }
  auto rec = std::make_unique<window_record>();
  rec->state = &state;
  rec->label = options.label;
  rec->webview_label = options.webview_label;

  // Each web view has its own content manager, so a message names the web view it came from.
  auto manager = g_object_ptr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto add_script = [&](const std::string& source, bool main_frame_only) {
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(
        source.c_str(), main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), script);
  };
  if (state.ctx.data->app.global_script_interface) add_script(global_script(state), true);
  for (const auto& s : options.init_scripts) add_script(s.source, s.main_frame_only);

  const std::string channel(k_channel);
  const std::string detailed = "script-message-with-reply-received::" + channel;
  g_signal_connect(manager.get(), detailed.c_str(), G_CALLBACK(on_script_message), rec.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), channel.c_str(),
                                                                              nullptr)) {
    return support::fail("cannot register the bridge channel");
  }

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(),
                                            "network-session", b.session, nullptr));
  rec->view = view;
#ifdef WEBSHELL_DEVELOPER_TOOLS
  enable_developer_tools(view, manager.get());
#endif
  register_asset_origin(state, view);
  watch_frame_navigations(view, [r = rec.get()] { return r->committed_origin; });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), rec.get());
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), rec.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), rec.get());
  g_signal_connect(view, "create", G_CALLBACK(on_create), rec.get());
  g_signal_connect(view, "close", G_CALLBACK(on_page_agreed), rec.get());
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), rec.get());
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), rec.get());
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), rec.get());

  GtkWidget* window = gtk_application_window_new(b.gtk_app);
  rec->window = GTK_WINDOW(window);
  // The menu model belongs to the application (desktops with a global menu show it); the window
  // itself shows only the web view, so its content area is exactly the requested size.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  gtk_window_set_title(rec->window, options.title.c_str());
  gtk_window_set_default_size(rec->window, static_cast<int>(options.width), static_cast<int>(options.height));
  gtk_window_set_resizable(rec->window, options.resizable);
  gtk_window_set_child(rec->window, GTK_WIDGET(view));
  g_signal_connect_after(window, "realize", G_CALLBACK(set_default_icon), &state);
  g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), rec.get());

  rec->shell_load = true;
  webkit_web_view_load_uri(view, options.address.href().c_str());
  b.windows.push_back(std::move(rec));
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return window_handle{options.label};
}

}  // namespace webshell::detail
