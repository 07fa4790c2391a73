// Per-launch key, message decoding and reply encoding for the command bridge.
#include "common/bridge.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "common/json.hpp"
#include "support/process.hpp"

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

}  // namespace

support::result<launch_key> launch_key::generate() {
  // getentropy: the one interface to the system's random source that both Linux and macOS have
  // (up to 256 bytes a call, all or nothing).
  std::array<std::uint8_t, 16> bytes{};
  if (::getentropy(bytes.data(), bytes.size()) != 0) {
    return support::fail_system(errno, "failed to draw the bridge key from the system's random source");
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

support::result<call_text> decode(std::string_view text) {
  if (text.size() > k_max_call_bytes) return support::fail(std::string(k_too_large_text));

  // Depth is limited while parsing, before any deep structure is built: the container that would
  // be the 65th around a value starts at depth 64. Top-level member names are counted, since a
  // repeated name would silently replace the first value.
  using event_t = nlohmann::json::parse_event_t;
  bool too_deep = false;
  int top_level_members = 0;
  const nlohmann::json::parser_callback_t limit = [&](int depth, event_t event, nlohmann::json&) {
    if ((event == event_t::object_start || event == event_t::array_start) && depth >= k_max_depth)
      too_deep = true;
    if (event == event_t::key && depth == 1) ++top_level_members;
    return !too_deep;
  };
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text, limit);
  } catch (const nlohmann::json::out_of_range&) {
    // A number beyond what a double holds, such as 1e400.
    return support::fail("invalid call: number out of range");
  } catch (const nlohmann::json::exception& e) {
    if (too_deep) return support::fail("invalid call: nesting deeper than 64");
    // JSON.stringify writes a lone surrogate of a string as a \u escape, which is no Unicode text.
    if (std::string_view(e.what()).find("surrogate") != std::string_view::npos) {
      return support::fail("invalid call: lone surrogate in a string");
    }
    return support::fail("invalid call: not JSON");
  }
  if (too_deep) return support::fail("invalid call: nesting deeper than 64");
  if (!j.is_object()) return support::fail("invalid call: not a JSON object");
  if (top_level_members != 2 || j.size() != 2 || !j.contains("cmd") || !j.contains("args")) {
    return support::fail("invalid call: members must be exactly cmd and args");
  }
  auto& cmd = j["cmd"];
  auto& args = j["args"];
  if (!cmd.is_string()) return support::fail("invalid call: command name is not a string");
  const auto& name = cmd.get_ref<const std::string&>();
  if (name.empty()) return support::fail("invalid call: empty command name");
  if (name.size() > k_max_command_bytes)
    return support::fail("invalid call: command name longer than 256 bytes");
  if (!args.is_object()) return support::fail("invalid call: arguments are not an object");
  return call_text{name, std::move(args)};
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

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace webshell::bridge
