// Per-launch key, message decoding and reply encoding for the command bridge.
#include "webshell/bridge.hpp"

#include <sys/random.h>

#include <cerrno>

#include "support/process.hpp"
#include "webshell/json.hpp"

namespace webshell::bridge {
namespace {

std::string to_hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0xF];
  }
  return out;
}

bool is_hex_key(std::string_view s) {
  if (s.size() != 32) return false;
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

support::result<launch_key> launch_key::generate() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return support::fail("failed to draw the bridge key from the system's random source: " +
                           support::os_error_text(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return from_bytes(bytes);
}

launch_key launch_key::from_bytes(const std::array<std::uint8_t, 16>& bytes) {
  launch_key k;
  k.m_hex = to_hex(bytes.data(), bytes.size());
  return k;
}

bool launch_key::matches(std::string_view candidate) const noexcept {
  // The length is public (always 32); the loop runs over every byte whatever differs first.
  if (candidate.size() != m_hex.size()) return false;
  unsigned diff = 0;
  for (std::size_t i = 0; i < m_hex.size(); ++i) {
    diff |= static_cast<unsigned char>(m_hex[i]) ^ static_cast<unsigned char>(candidate[i]);
  }
  return diff == 0;
}

support::result<message> decode(std::string_view text) {
  if (text.size() > k_max_message_bytes) return support::fail("message too large");

  // Depth is limited while parsing, before any deep structure is built; top-level member names
  // are counted, since a repeated name would silently replace the first value.
  bool too_deep = false;
  int top_level_members = 0;
  const nlohmann::json::parser_callback_t limit = [&](int depth, nlohmann::json::parse_event_t event,
                                                      nlohmann::json&) {
    if (depth > k_max_depth) too_deep = true;
    if (event == nlohmann::json::parse_event_t::key && depth == 1) ++top_level_members;
    return !too_deep;
  };
  nlohmann::json j = nlohmann::json::parse(text, limit, /*allow_exceptions=*/false);
  if (too_deep) return support::fail("message nested too deeply");
  if (top_level_members != 3) return support::fail("message must have exactly the members key, cmd and args");
  if (j.is_discarded()) return support::fail("message is not JSON");
  if (!j.is_object()) return support::fail("message is not an object");
  if (j.size() != 3 || !j.contains("key") || !j.contains("cmd") || !j.contains("args")) {
    return support::fail("message must have exactly the members key, cmd and args");
  }
  auto& key = j["key"];
  auto& cmd = j["cmd"];
  auto& args = j["args"];
  if (!key.is_string() || !is_hex_key(key.get_ref<const std::string&>())) return support::fail("bad key");
  if (!cmd.is_string()) return support::fail("cmd is not a string");
  const auto& name = cmd.get_ref<const std::string&>();
  if (name.empty() || name.size() > k_max_command_bytes) return support::fail("bad command name");
  if (!args.is_object()) return support::fail("args is not an object");
  return message{key.get<std::string>(), name, std::move(args)};
}

std::string encode_success(const nlohmann::json& value) {
  return to_script_json(nlohmann::json{{"ok", true}, {"value", value}});
}

std::string encode_failure(std::string_view text) {
  return to_script_json(nlohmann::json{{"ok", false}, {"error", std::string(text)}});
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace webshell::bridge
