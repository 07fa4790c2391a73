// The application-information module: the built-in commands that answer from the compiled-in
// manifest (name, version, identifier, default window icon).
#include <optional>
#include <span>

#include "common/core.hpp"
#include "common/json.hpp"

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

}  // namespace

std::optional<std::string> run_builtin(const app_state& state, std::string_view command) {
  const auto& m = state.ctx.data->app;
  if (command == "app.name") return string_success(m.product_name);
  if (command == "app.version") return string_success(m.version);
  if (command == "app.identifier") return string_success(m.identifier);
  if (command == "app.default_window_icon") {
    const auto& icon = state.ctx.data->default_icon;
    return bridge::encode_success(
        {{"width", icon.width}, {"height", icon.height}, {"rgba", base64(icon.rgba)}});
  }
  return std::nullopt;
}

}  // namespace webshell::detail
