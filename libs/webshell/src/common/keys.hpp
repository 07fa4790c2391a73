// The keys the shell binds, one table per platform: the single place that says which key
// combination gives which of the window's commands. The backends read it to build their menus'
// shortcuts and to name the command of a key press; the page sees every key first (see
// window_core::key_before_page and key_left_by_page). Main thread only.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "common/comforts.hpp"

namespace webshell::detail {

enum class key_platform { linux_desktop, mac };

// Modifiers held with a key (a bit set). `command` is macOS's ⌘ key.
enum key_modifier : unsigned { key_ctrl = 1u, key_shift = 2u, key_alt = 4u, key_command = 8u };

// One combination: the key's name and the modifiers held with it, exactly. Names are the lower-case
// character a key types without modifiers ("p", "[") or the key's own name ("F5", "Left", "Right").
struct key_chord {
  std::string_view key;
  unsigned modifiers = 0;
  friend bool operator==(const key_chord&, const key_chord&) = default;
};

struct key_binding {
  window_command command;
  key_chord chord;
};

// Every key the shell binds on `platform`, in the order its menus list them (a command's first
// combination is the one its menu item shows).
[[nodiscard]] std::span<const key_binding> shell_keys(key_platform platform);

// The command `chord` gives on `platform`, or nothing.
[[nodiscard]] std::optional<window_command> command_for_key(key_platform platform, const key_chord& chord);

// The combination a menu shows for `c` on `platform`: its first one, or nothing.
[[nodiscard]] std::optional<key_chord> menu_key(key_platform platform, window_command c);

}  // namespace webshell::detail
