// The command bridge's decisions: key, caller, policy, then a built-in command or the handler.
#include <optional>
#include <utility>

#include "common/app_state.hpp"
#include "common/backend.hpp"
#include "webshell/json.hpp"

namespace webshell {
extern const std::string_view k_global_script_template;  // js/webshell.js, embedded by the build
}

namespace webshell::detail {
namespace {

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned n = (unsigned{bytes[i]} << 16) | (two ? unsigned{bytes[i + 1]} << 8 : 0u);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += two ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// {"ok":true,"value":<text as a JSON string>}, byte for byte what bridge::encode_success writes
// for a string (its members come in that order), without building a JSON object for it: these
// answers are the bridge's cheapest calls, and pages may make many of them.
std::string string_success(std::string_view text) {
  std::string out = R"({"ok":true,"value":)";
  out += script_string_literal(text);
  out += '}';
  return out;
}

// The application-information module: answers from the compiled-in manifest. Returns the reply
// envelope, or nothing when `command` is not one of its commands.
std::optional<std::string> run_builtin(const app_state& state, std::string_view command) {
  const auto& m = state.ctx.data->app;
  if (command == "app.name") return string_success(m.product_name);
  if (command == "app.version") return string_success(m.version);
  if (command == "app.identifier") return string_success(m.identifier);
  if (command == "app.default_window_icon") {
    const auto& icon = state.ctx.data->default_icon;
    return bridge::encode_success({{"width", icon.width}, {"height", icon.height}, {"rgba", base64(icon.rgba)}});
  }
  return std::nullopt;
}

void replace_all(std::string& s, std::string_view what, std::string_view with) {
  for (std::size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size())) {
    s.replace(pos, what.size(), with);
  }
}

}  // namespace

reply_state::~reply_state() {
  // A reply dropped unanswered still settles the page's call, on the main thread.
  if (!answered.exchange(true) && deliver) {
    post_to_main([d = std::move(deliver)] { d(bridge::encode_failure("command dropped without a reply")); });
  }
}

void reply_state::answer(std::string envelope) {
  if (answered.exchange(true)) return;
  // The deliver function (and the engine objects it holds) moves to the main thread, which is
  // the only thread that may use or release them.
  post_to_main([d = std::move(deliver), e = std::move(envelope)] { d(e); });
}

std::string global_script(const app_state& state) {
  std::string s(k_global_script_template);
  replace_all(s, "__WEBSHELL_KEY__", script_string_literal(state.key.hex()));
  replace_all(s, "__WEBSHELL_CHANNEL__", k_channel);
  return s;
}

bool accepts_key(const app_state& state, std::string_view key) noexcept { return state.key.matches(key); }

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

bool confirm_exit(app_state& state, int code) {
  if (!state.on_event) return true;
  run_event ev(run_event_kind::exit_requested, code);
  state.on_event(*state.handle, ev);
  return !ev.exit_prevented();
}

}  // namespace webshell::detail

namespace webshell {

reply::~reply() = default;  // reply_state settles an unanswered call when the last owner goes

void reply::resolve(nlohmann::json value) {
  if (m_state) m_state->answer(bridge::encode_success(value));
  m_state.reset();
}

void reply::reject(std::string message) {
  if (m_state) m_state->answer(bridge::encode_failure(message));
  m_state.reset();
}

}  // namespace webshell
