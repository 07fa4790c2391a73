// The command bridge's platform-neutral half: the per-launch key, strict decoding of the messages
// that pages post, and the reply envelope that the global script interface unwraps.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace webshell::bridge {

// 16 bytes drawn from the operating system's random source when the application builder is made.
class launch_key {
 public:
  [[nodiscard]] static support::result<launch_key> generate();
  // Lower-case hex, 32 characters: the form in which the key travels in messages.
  [[nodiscard]] const std::string& hex() const noexcept { return m_hex; }
  // Compares in constant time with respect to the contents of `candidate`.
  [[nodiscard]] bool matches(std::string_view candidate) const noexcept;

  // For tests: a key with fixed bytes.
  [[nodiscard]] static launch_key from_bytes(const std::array<std::uint8_t, 16>& bytes);

 private:
  std::string m_hex;
};

// One message that the global script interface posts is four strings: the key, the origin of the
// document that sent it, the command's name and the call itself as JSON text. The key is read
// first, and a message whose key does not match is dropped before anything else of it is read;
// then the sender is judged by its origin, before the call's text is read (a refusal names the
// command from the message's own member).
//
// One decoded call: { "cmd": <name>, "args": <object> }, nothing else.
struct call_text {
  std::string command;
  nlohmann::json args;
};

inline constexpr std::size_t k_key_hex_length = 32;
inline constexpr std::size_t k_max_call_bytes = 16u * 1024u * 1024u;
// The longest origin a message may name: a scheme, a host of at most 253 characters and a port.
inline constexpr std::size_t k_max_origin_bytes = 512;
inline constexpr std::size_t k_max_command_bytes = 256;
inline constexpr int k_max_depth = 64;

// Text of a call whose JSON text exceeds k_max_call_bytes; a backend that can see the length
// before converting the text answers with it at once.
inline constexpr std::string_view k_too_large_text = "invalid call: larger than 16 MiB";
// Text of a call beyond the budget of calls a second (see window.hpp's k_call_rate); the global
// script interface refuses with it before it posts.
inline constexpr std::string_view k_too_many_text = "too many calls: at most 128 calls and 4 MiB a second";

// Strict decoding of a call that came with the right key, so from the shell's own script: not
// JSON, too large or too deep, a missing, extra or mistyped member, an empty or over-long command
// name are each an error whose message is the text the page's call fails with ("invalid call: ...").
[[nodiscard]] support::result<call_text> decode(std::string_view text);

// The reply envelope handed back to the calling document.
[[nodiscard]] std::string encode_success(const nlohmann::json& value);
[[nodiscard]] std::string encode_failure(std::string_view text);

// Texts of refused calls.
[[nodiscard]] std::string not_allowed_text(std::string_view command);
[[nodiscard]] std::string not_found_text(std::string_view command);

}  // namespace webshell::bridge
