// The native end of the command bridge: the script that pages get, the key check, and the decisions
// on each call (caller, policy, then a built-in command or the application's handler).
#include <cstdio>
#include <utility>

#include "common/core.hpp"
#include "common/json.hpp"

namespace webshell {
extern const std::string_view k_global_script_template;  // js/webshell.js, embedded by the build
}

namespace webshell::detail {
namespace {

void replace_all(std::string& s, std::string_view what, std::string_view with) {
  for (std::size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size())) {
    s.replace(pos, what.size(), with);
  }
}

}  // namespace

std::string global_script(const app_state& state) {
  std::string s(k_global_script_template);
  replace_all(s, "__WEBSHELL_KEY__", script_string_literal(state.key.hex()));
  replace_all(s, "__WEBSHELL_CHANNEL__", k_channel);
  return s;
}

void report_exception(const char* where, const char* what) noexcept {
  std::fprintf(stderr, "[webshell] %s: %s\n", where, what);
}

bool accepts_key(const app_state& state, std::string_view key) noexcept {
  return state.key.matches(key);
}

void handle_call(app_state& state, std::string_view origin, std::string_view text, const call_site& site,
                 deliver_fn deliver) {
  auto msg = bridge::decode(text);
  if (!msg) {
    deliver(bridge::encode_failure(msg.error().message));
    return;
  }

  // The message may come from a document that has navigated away since it posted: it is judged as
  // the committed document only when it has that document's origin, and refused otherwise.
  caller who;
  who.origin.local = site.local;
  if (!site.local) who.origin.url = site.committed_url;
  who.window_label = site.window_label;
  who.webview_label = site.webview_label;
  if (origin != site.committed_origin || !state.ctx.policy.admits(msg->command, who)) {
    deliver(bridge::encode_failure(bridge::not_allowed_text(msg->command)));
    return;
  }

  if (auto builtin = run_builtin(state, msg->command)) {
    deliver(std::move(*builtin));
    return;
  }

  webshell::reply r(std::make_shared<reply_state>(std::move(deliver)));
  command_call call{msg->command, std::move(msg->args), site.window_label, site.webview_label};
  bool handled = false;
  if (state.handler) {
    // Exceptions never cross into the toolkit's callbacks.
    try {
      handled = state.handler(call, r);
    } catch (const std::exception& e) {
      r.reject(e.what());
      return;
    }
  }
  if (!handled) r.reject(bridge::not_found_text(msg->command));
}

}  // namespace webshell::detail
