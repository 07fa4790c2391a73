// The native end of the command bridge: the script that pages get, the key check, and the decisions
// on each call (caller, policy, then a built-in command or the application's handler).
#include <cstdio>
#include <utility>

#include "common/core.hpp"
#include "common/json.hpp"
#include "common/window.hpp"

namespace webshell {
// Without extern, a const at namespace scope would be private to this source file, and these
// declarations could not refer to the embedded texts.
extern const std::string_view k_global_script_template;         // js/webshell.js, embedded by the build
extern const std::string_view k_frames_script;                  // js/frames.js
extern const std::string_view k_notifications_script_template;  // js/notifications.js
extern const std::string_view k_menu_target_script_template;    // js/menu_target.js
extern const std::string_view k_permissions_script_template;    // js/permissions.js
extern const std::string_view k_badge_script_template;          // js/badge.js
extern const std::string_view k_print_script_template;          // js/print.js
extern const std::string_view k_find_count_script_template;     // js/find_count.js
extern const std::string_view k_find_start_script;              // js/find_start.js
}  // namespace webshell

namespace webshell::detail {
namespace {

// The search resumes behind the inserted text, so a replacement that itself contains `what` is not
// expanded again and the loop ends. `what` must not be empty: find would match at each position
// and the loop would not finish.
void replace_all(std::string& s, std::string_view what, std::string_view with) {
  for (std::size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size())) {
    s.replace(pos, what.size(), with);
  }
}

}  // namespace

// The key and the two refusal texts go in as complete script string literals, the limits as bare
// digits and the channel name as it stands, so the template must fit each form. The numbers come
// from the constants the native side uses, such as the k_max_call_bytes that bridge::decode
// checks, so script and native limits cannot drift apart.
std::string global_script(const app_state& state) {
  std::string s(k_global_script_template);
  replace_all(s, "__WEBSHELL_KEY__", script_string_literal(state.key.hex()));
  replace_all(s, "__WEBSHELL_CHANNEL__", k_channel);
  replace_all(s, "__WEBSHELL_MAX_CALL__", std::to_string(bridge::k_max_call_bytes));
  replace_all(s, "__WEBSHELL_MAX_IN_FLIGHT__", std::to_string(k_max_calls_in_flight));
  replace_all(s, "__WEBSHELL_MAX_BYTES_IN_FLIGHT__", std::to_string(k_max_bytes_in_flight));
  replace_all(s, "__WEBSHELL_CALL_RATE__", std::to_string(k_call_rate));
  replace_all(s, "__WEBSHELL_BYTE_RATE__", std::to_string(k_call_byte_rate));
  replace_all(s, "__WEBSHELL_BYTE_BURST__", std::to_string(k_call_burst_bytes));
  replace_all(s, "__WEBSHELL_TOO_LARGE__", script_string_literal(bridge::k_too_large_text));
  replace_all(s, "__WEBSHELL_TOO_MANY__", script_string_literal(bridge::k_too_many_text));
  return s;
}

std::string_view foreign_frames_script() {
  return k_frames_script;
}

std::string notifications_script() {
  std::string s(k_notifications_script_template);
  replace_all(s, "__WEBSHELL_NOTIFICATIONS__", k_notifications_channel);
  return s;
}

std::string menu_target_script() {
  std::string s(k_menu_target_script_template);
  replace_all(s, "__WEBSHELL_MENU__", k_menu_channel);
  return s;
}

std::string permissions_script() {
  std::string s(k_permissions_script_template);
  replace_all(s, "__WEBSHELL_PERMISSIONS__", k_permissions_channel);
  return s;
}

// Carries the key because window_core::badge_message drops a message whose key does not match.
std::string badge_script(const app_state& state) {
  std::string s(k_badge_script_template);
  replace_all(s, "__WEBSHELL_BADGE__", k_badge_channel);
  replace_all(s, "__WEBSHELL_KEY__", script_string_literal(state.key.hex()));
  return s;
}

// The id becomes a script string literal, so quotes or backslashes in it cannot end the string and
// run as code.
std::string notification_click_script(std::string_view id) {
  return "window.dispatchEvent(new CustomEvent(\"" + std::string(k_notifications_channel) +
         ":click\", {detail: " + script_string_literal(id) + "}));";
}

std::string print_script() {
  std::string s(k_print_script_template);
  replace_all(s, "__WEBSHELL_PRINT__", k_print_channel);
  return s;
}

std::string find_count_script() {
  std::string s(k_find_count_script_template);
  replace_all(s, "__WEBSHELL_MAX_MATCHES__", std::to_string(k_max_find_matches));
  return s;
}

std::string_view find_start_script() {
  return k_find_start_script;
}

// The first flag of an entry says whether the script also runs in subframes, as the negated
// main_frame_only below shows. The order of the steps matters: what is added before the wrapping
// loop gets the popup test, what is added after it does not.
std::vector<window_script> window_scripts(const app_state& state, const std::vector<init_script>& application,
                                          const engine_gaps& gaps) {
  std::vector<window_script> out;
  if (state.ctx.data->app.global_script_interface) out.push_back({global_script(state), false, false});
  if (gaps.no_permission_frames) out.push_back({std::string(foreign_frames_script()), true, false});
  if (gaps.no_page_notifications) out.push_back({notifications_script(), false, false});
  // No engine offers pages a badge of the application's: the shell's navigator.setAppBadge.
  out.push_back({badge_script(state), false, false});
  if (gaps.no_permission_answers) out.push_back({permissions_script(), true, false});
  if (gaps.no_print_event) out.push_back({print_script(), false, false});
#ifdef WEBSHELL_DEVELOPER_TOOLS
  out.push_back({console_script(), true, false});
#endif
  for (const auto& s : application) out.push_back({s.source, !s.main_frame_only, false});
  // An engine that gives a popup its opener's scripts: they run in the window's own documents only.
  if (gaps.popups_share_scripts) {
    for (auto& s : out) s.source = window_only_script(s.source);
  }
  // Added after the wrapping, because popups need this script too; popup_scripts gives them the
  // same entry.
  if (gaps.no_menu_target) out.push_back({menu_target_script(), true, true});
  return out;
}

std::vector<window_script> popup_scripts(const engine_gaps& gaps) {
  std::vector<window_script> out;
  if (gaps.no_menu_target) out.push_back({menu_target_script(), true, true});
  return out;
}

std::string window_only_script(std::string_view source) {
  // A window that window.open made with a size is a popup to the engine, which shows it to its
  // pages without a toolbar and an address bar for as long as it lives: its pages cannot change
  // that, unlike the opener, which a popup's page can drop before it moves on (and which a popup
  // opened with noopener never has).
  std::string out = "if (window.opener === null && window.toolbar.visible && window.locationbar.visible) {\n";
  // The line break before the brace keeps a source that ends in a // comment from swallowing it.
  out.append(source).append("\n}\n");
  return out;
}

// Being noexcept, it drops the line when memory for it runs out instead of ending the process.
void say(std::string_view text) noexcept {
  // One write, so that lines of several threads do not interleave.
  std::string line;
  try {
    // 11 is the 10 characters of the prefix plus the line break.
    line.reserve(text.size() + 11);
    line.append("webshell: ").append(text).append("\n");
  } catch (...) {
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Joining the texts allocates and can throw before say is entered, hence a handler of its own.
// Neither pointer may be null, since both are read as C strings.
void report_exception(const char* where, const char* what) noexcept {
  try {
    say(std::string(where) + ": " + what);
  } catch (...) {
  }
}

// Makes an address fit for one log line: control characters, line breaks among them, become
// question marks, and at most 200 bytes are kept. An address of 250 bytes comes out as 203, the
// dots included.
std::string loggable_address(std::string_view address) {
  constexpr std::size_t k_shown = 200;
  const bool cut = address.size() > k_shown;
  if (cut) address = address.substr(0, k_shown);
  std::string out;
  out.reserve(address.size() + 3);
  for (const char c : address) {
    // Where char is signed, bytes from 0x80 up would compare as negative, fall below 0x20 and be
    // replaced; the cast lets UTF-8 text through.
    const auto byte = static_cast<unsigned char>(c);
    out += (byte < 0x20 || byte == 0x7f) ? '?' : c;
  }
  if (cut) out += "...";
  return out;
}

bool accepts_key(const app_state& state, std::string_view key) noexcept {
  return state.key.matches(key);
}

namespace {

// The policy gets a URL only for a caller that is not local; a local one is described by the flag
// and its labels alone.
caller caller_of(const call_site& site) {
  caller who;
  who.origin.local = site.local;
  if (!site.local) who.origin.url = site.committed_url;
  who.window_label = site.window_label;
  who.webview_label = site.webview_label;
  return who;
}

}  // namespace

bool caller_admitted(const app_state& state, const call_site& site, std::string_view origin,
                     std::string_view command) {
  // An empty committed origin is refused first, since a message naming an empty origin would
  // otherwise equal it. The comparison also refuses a message from a document whose origin is no
  // longer the one the window shows.
  if (site.committed_origin.empty() || origin != site.committed_origin) return false;
  return state.ctx.policy.admits(command, caller_of(site));
}

// Asks whether the page may use any command at all, for features that are not commands themselves,
// such as the badge.
bool page_admitted(const app_state& state, const call_site& site) {
  if (site.committed_origin.empty()) return false;
  return state.ctx.policy.admits_any(caller_of(site));
}

// Tries each origin as if its root page were shown in each window that is not a popup, and keeps
// it once one window's labels satisfy the policy. The input order is kept, and so are duplicates.
std::vector<std::string> admitted_origins(const app_state& state, const std::vector<std::string>& origins) {
  std::vector<std::pair<std::string, std::string>> labels;
  for (const window_core* w : state.windows) {
    if (!w->popup()) labels.emplace_back(w->label(), w->webview_label());
  }
  // With no window to judge by, the labels main and main stand in, so the policy can still be
  // asked.
  if (labels.empty()) labels.emplace_back("main", "main");
  std::vector<std::string> kept;
  for (const auto& origin : origins) {
    call_site site;
    site.committed_url = origin + "/";
    site.committed_origin = document_origin(site.committed_url);
    // Keeps only entries already in the form document_origin produces, the form in which
    // caller_admitted compares origins.
    if (site.committed_origin != origin) continue;
    for (const auto& [window, webview] : labels) {
      site.window_label = window;
      site.webview_label = webview;
      if (page_admitted(state, site)) {
        kept.push_back(origin);
        break;
      }
    }
  }
  return kept;
}

// The key is not checked here, so it must have been matched before this is called. Admission comes
// before any lookup of the command: a caller that is not admitted gets the same refusal whether or
// not the command exists.
void handle_call(app_state& state, std::string_view origin, std::string_view text, const call_site& site,
                 deliver_fn deliver) {
  auto msg = bridge::decode(text);
  if (!msg) {
    deliver(bridge::encode_failure(msg.error().message));
    return;
  }
  if (!caller_admitted(state, site, origin, msg->command)) {
    deliver(bridge::encode_failure(bridge::not_allowed_text(msg->command)));
    return;
  }

  // Built-ins come first, so the application's handler cannot replace one, and they have passed
  // the same policy check as other commands.
  if (auto builtin = run_builtin(state, msg->command)) {
    deliver(std::move(*builtin));
    return;
  }

  // `deliver` is moved away here, so from now on an answer can only go through `r`.
  webshell::reply r(std::make_shared<reply_state>(std::move(deliver)));
  // The arguments are moved, as they may be megabytes, but the command's name is not: the
  // not-found text below still reads it.
  command_call call{msg->command, std::move(msg->args), site.window_label, site.webview_label};
  bool handled = false;
  if (state.handler) {
    // Exceptions never cross into the toolkit's callbacks.
    try {
      handled = state.handler(call, r);
    } catch (const std::exception& e) {
      r.reject(e.what());
      // `handled` is still false here; without this return the call would be rejected a second
      // time as not found.
      return;
    }
  }
  // Also reached when no handler was installed. A handler that returns true has taken on the call,
  // and nothing more is answered here.
  if (!handled) r.reject(bridge::not_found_text(msg->command));
}

}  // namespace webshell::detail
