// The shell's keys (see keys.hpp).
#include "common/keys.hpp"

#include <algorithm>
#include <array>

namespace webshell::detail {
namespace {

using c = window_command;

// Order matters within a command: menu_key returns the first match, so reload shows Ctrl+R
// although F5 works too. A combination may stand here only once, since command_for_key also stops
// at its first match and a later duplicate would never be reached.
constexpr std::array k_linux_keys = {
    key_binding{c::back, {"Left", key_alt}},
    key_binding{c::forward, {"Right", key_alt}},
    key_binding{c::reload, {"r", key_ctrl}},
    key_binding{c::reload, {"F5", 0}},
    key_binding{c::reload_from_network, {"r", key_ctrl | key_shift}},
    key_binding{c::reload_from_network, {"F5", key_shift}},
    key_binding{c::toggle_full_screen, {"F11", 0}},
    key_binding{c::find, {"f", key_ctrl}},
    key_binding{c::find_next, {"g", key_ctrl}},
    key_binding{c::find_next, {"F3", 0}},
    key_binding{c::find_previous, {"g", key_ctrl | key_shift}},
    key_binding{c::find_previous, {"F3", key_shift}},
    key_binding{c::print, {"p", key_ctrl}},
    key_binding{c::undo, {"z", key_ctrl}},
    key_binding{c::redo, {"z", key_ctrl | key_shift}},
    key_binding{c::redo, {"y", key_ctrl}},
    key_binding{c::close_window, {"w", key_ctrl}},
    key_binding{c::quit, {"q", key_ctrl}},
};

// Full screen and find share the "f" key and differ only in the Ctrl bit (8 | 1 = 9 against 8),
// which the exact comparison of modifiers keeps apart.
constexpr std::array k_mac_keys = {
    key_binding{c::back, {"[", key_command}},
    key_binding{c::forward, {"]", key_command}},
    key_binding{c::reload, {"r", key_command}},
    key_binding{c::reload_from_network, {"r", key_command | key_shift}},
    key_binding{c::toggle_full_screen, {"f", key_command | key_ctrl}},
    key_binding{c::find, {"f", key_command}},
    key_binding{c::find_next, {"g", key_command}},
    key_binding{c::find_previous, {"g", key_command | key_shift}},
    key_binding{c::print, {"p", key_command}},
    key_binding{c::undo, {"z", key_command}},
    key_binding{c::redo, {"z", key_command | key_shift}},
    key_binding{c::close_window, {"w", key_command}},
    key_binding{c::quit, {"q", key_command}},
};

}  // namespace

// The span refers to a constant table that lives as long as the program, so callers may keep it. A
// platform other than mac gets the Linux table.
std::span<const key_binding> shell_keys(key_platform platform) {
  if (platform == key_platform::mac) return k_mac_keys;
  return k_linux_keys;
}

std::optional<window_command> command_for_key(key_platform platform, const key_chord& chord) {
  const auto keys = shell_keys(platform);
  // Compares key name and modifier set as a whole: "r" with Ctrl and Shift (1 | 2 = 3) finds
  // reload_from_network, not reload (1). Case is not folded, so a caller must pass "r" and not "R"
  // even while Shift is held.
  const auto it = std::ranges::find(keys, chord, &key_binding::chord);
  if (it == keys.end()) return std::nullopt;
  return it->command;
}

std::optional<key_chord> menu_key(key_platform platform, window_command command) {
  const auto keys = shell_keys(platform);
  // The same search by command; on Linux redo gives Ctrl+Shift+Z, as Ctrl+Y stands after it.
  const auto it = std::ranges::find(keys, command, &key_binding::command);
  if (it == keys.end()) return std::nullopt;
  return it->chord;
}

}  // namespace webshell::detail
