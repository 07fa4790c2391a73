// A helper program of the end-to-end tests under a Wayland compositor (wlroots'), which has no input
// devices of its own when it runs headless.
//
//   kova-e2e-wayland seat    A keyboard and a pointer for the seat, kept for as long as standard input
//                            is open; each line read is a command, answered "ok" (or "error ...")
//                            once the compositor has taken it:
//                              key COMBO        presses and releases e.g. "ctrl+q", "F11", "A"
//                              click X Y BUTTON moves to (X, Y) of the layout and clicks button 1
//                                               (left), 2, 3 (right), 8 (back) or 9 (forward)
//                              move X Y         only moves there
//   kova-e2e-wayland token   Prints an activation token from the compositor, as a launcher gets one
//                            for the program it starts.
//
// Both devices exist from the start, so the programs under test see a keyboard and a pointer on the
// seat before the first key or click, and nothing is lost while they bind them.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"

namespace {

// Filled in by the registry and output listeners while main makes its round trips, then read by
// run_seat and run_token. A pointer that is still null afterwards means the compositor did not
// announce that interface, so each mode checks the ones it needs before using them.
struct globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
  xdg_activation_v1* activation = nullptr;
  wl_output* output = nullptr;
  // Size of the output's current mode, the extents against which run_seat scales absolute pointer
  // positions.
  int width = 0;
  int height = 0;
};

// Empty, but needed: libwayland aborts when an event arrives for a listener slot that is null.
void on_output_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                        const char*, int32_t) {}
void on_output_mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* g = static_cast<globals*>(data);
  // An output may list several modes; only the one flagged as current gives the size in use.
  if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
    g->width = width;
    g->height = height;
  }
}
void on_output_done(void*, wl_output*) {}
void on_output_scale(void*, wl_output*, int32_t) {}
const wl_output_listener k_output_listener = {on_output_geometry, on_output_mode, on_output_done,
                                              on_output_scale};

// Runs once for each global the compositor announces, inside the first round trip of main.
// Interfaces are matched by the text of their names. The first seat and the first output win, and
// later ones are ignored.
void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<globals*>(data);
  const std::string_view i(interface);
  if (i == wl_seat_interface.name && g->seat == nullptr) {
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (i == zwp_virtual_keyboard_manager_v1_interface.name) {
    g->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (i == zwlr_virtual_pointer_manager_v1_interface.name) {
    g->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  } else if (i == xdg_activation_v1_interface.name) {
    g->activation =
        static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  } else if (i == wl_output_interface.name && g->output == nullptr) {
    // Version 2 is the one whose events are exactly the four in k_output_listener. Binding a
    // higher version would need handlers for its added events too.
    g->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    wl_output_add_listener(g->output, &k_output_listener, g);
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener k_registry_listener = {on_global, on_global_remove};

// Milliseconds of a clock that never runs backwards, as input events carry them. The cast keeps
// the low 32 bits, so the value wraps after about 49.7 days.
std::uint32_t now_ms() {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The keyboard: a US layout, keys found by their symbols.
class keyboard {
 public:
  // Compiles the keymap and hands its text to the compositor through a memory file. The protocol
  // wants a keymap before the first key, so this is done on construction. The same keymap stays in
  // m_keymap, so the codes that find looks up mean the same keys on both sides.
  keyboard(zwp_virtual_keyboard_v1* device) : m_device(device) {
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    m_keymap = xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = xkb_keymap_get_as_string(m_keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The terminating null is part of the size, as the text format is passed as a null-terminated
    // string.
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0) {
      // The mapping must be shared, since a private one would keep the text from reaching the file
      // the compositor reads.
      void* map = mmap(nullptr, size, PROT_WRITE, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) {
        std::memcpy(map, text, size);
        munmap(map, size);
      }
      zwp_virtual_keyboard_v1_keymap(m_device, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                     static_cast<uint32_t>(size));
    }
    // libwayland duplicates the descriptor when it queues the request, so closing this one does
    // not take the file from the compositor.
    if (fd >= 0) close(fd);
    std::free(text);
  }

  // Presses the modifiers, then the key, and lets go of all of them in reverse order.
  std::optional<std::string> press(const std::string& combo) {
    std::vector<std::string> parts;
    std::stringstream in(combo);
    for (std::string part; std::getline(in, part, '+');) parts.push_back(part);
    // Splitting an empty string gives no parts. The plus sign itself is always a separator, so
    // that key has to be asked for by its symbol name, as in "ctrl+plus".
    if (parts.empty()) return "empty key";
    std::vector<std::pair<xkb_keycode_t, std::uint32_t>> held;  // key, modifier mask it adds
    // Every name is resolved before anything is sent, so an unknown one returns an error with no
    // key left down.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      const auto mod = modifier(parts[i]);
      if (!mod) return "unknown modifier " + parts[i];
      held.push_back(*mod);
    }
    const auto key = find(parts.back());
    if (!key) return "unknown key " + parts.back();
    // A symbol on the shifted level brings its own Shift: "ctrl+A" holds Control, then Shift,
    // around the key of "a".
    if (key->second) held.push_back(*modifier("shift"));
    std::uint32_t mask = 0;
    for (const auto& [code, bits] : held) {
      send(code, true);
      mask |= bits;
      // The modifier state is a request of its own in this protocol, separate from the key events,
      // so it follows each modifier key. With Shift at bit 0 and Control at bit 2, "ctrl+A" sends
      // masks 4 and 5 on the way down, then 4 and 0 on the way up.
      zwp_virtual_keyboard_v1_modifiers(m_device, mask, 0, 0, 0);
    }
    send(key->first, true);
    send(key->first, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
      send(it->first, false);
      mask &= ~it->second;
      zwp_virtual_keyboard_v1_modifiers(m_device, mask, 0, 0, 0);
    }
    return std::nullopt;
  }

 private:
  void send(xkb_keycode_t code, bool down) {
    // XKB key codes are the kernel's evdev codes plus 8, and the protocol wants the latter: Q is
    // 24 in the keymap and 16 here.
    zwp_virtual_keyboard_v1_key(m_device, now_ms(), code - 8,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  }

  // Gives the left-hand key of a modifier and its bit in the mask. Names are matched exactly, in
  // lower case; "control" and "logo" are second names for "ctrl" and "super".
  std::optional<std::pair<xkb_keycode_t, std::uint32_t>> modifier(const std::string& name) {
    static const std::map<std::string, std::pair<const char*, const char*>> k_modifiers = {
        {"ctrl", {"Control_L", XKB_MOD_NAME_CTRL}}, {"control", {"Control_L", XKB_MOD_NAME_CTRL}},
        {"alt", {"Alt_L", XKB_MOD_NAME_ALT}},       {"shift", {"Shift_L", XKB_MOD_NAME_SHIFT}},
        {"super", {"Super_L", XKB_MOD_NAME_LOGO}},  {"logo", {"Super_L", XKB_MOD_NAME_LOGO}}};
    const auto it = k_modifiers.find(name);
    if (it == k_modifiers.end()) return std::nullopt;
    const auto key = find(it->second.first);
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(m_keymap, it->second.second);
    if (!key || index == XKB_MOD_INVALID) return std::nullopt;
    // The keymap gives an index, the protocol takes a mask: Control at index 2 becomes 1 << 2 = 4.
    return std::make_pair(key->first, 1u << index);
  }

  // The key that gives `name`'s symbol, and whether it needs Shift for it.
  std::optional<std::pair<xkb_keycode_t, bool>> find(const std::string& name) {
    xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    // The exact spelling goes first, because "a" and "A" are different symbols; ignoring case is
    // only the fallback that lets "return" or "f11" through.
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (sym == XKB_KEY_NoSymbol) return std::nullopt;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(m_keymap); code <= xkb_keymap_max_keycode(m_keymap);
         ++code) {
      // Looks at the first layout and its two lowest levels, plain and with Shift. The plain level
      // comes first, so a key with the symbol on both is pressed without Shift. A level the key
      // lacks yields no symbols.
      for (xkb_level_index_t level = 0; level < 2; ++level) {
        const xkb_keysym_t* syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(m_keymap, code, 0, level, &syms);
        for (int i = 0; i < n; ++i) {
          if (syms[i] == sym) return std::make_pair(code, level == 1);
        }
      }
    }
    return std::nullopt;
  }

  zwp_virtual_keyboard_v1* m_device;
  xkb_context* m_context = nullptr;
  xkb_keymap* m_keymap = nullptr;
};

// Serves commands until standard input ends, which returns 0 and lets main disconnect, taking both
// devices off the seat.
int run_seat(wl_display* display, globals& g) {
  if (g.seat == nullptr || g.keyboards == nullptr || g.pointers == nullptr) {
    std::cerr << "the compositor offers no virtual keyboard or pointer\n";
    return 1;
  }
  keyboard keys(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboards, g.seat));
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
  // "ready" may be printed only after the compositor has handled the creation of both devices and
  // the keymap.
  wl_display_roundtrip(display);
  std::cout << "ready" << std::endl;

  const auto move = [&](int x, int y) {
    // The position is sent as a fraction of the extents: X 320 on an output 1280 wide lands a
    // quarter of the way across.
    zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), static_cast<uint32_t>(x),
                                            static_cast<uint32_t>(y), static_cast<uint32_t>(g.width),
                                            static_cast<uint32_t>(g.height));
    // The frame closes the group of pointer events; the compositor may hold the motion back until
    // it comes.
    zwlr_virtual_pointer_v1_frame(pointer);
  };
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::optional<std::string> failed;
    if (command == "key") {
      std::string combo;
      in >> combo;
      failed = keys.press(combo);
    } else if (command == "move" || command == "click") {
      // The button stays 1 when the line ends after Y, so "click 10 20" is a left click.
      int x = 0, y = 0, button = 1;
      in >> x >> y >> button;
      move(x, y);
      if (command == "click") {
        static const std::map<int, uint32_t> k_buttons = {
            {1, BTN_LEFT}, {2, BTN_MIDDLE}, {3, BTN_RIGHT}, {8, BTN_SIDE}, {9, BTN_EXTRA}};
        const auto b = k_buttons.find(button);
        // The motion has already been sent here, so an unknown button still moves the pointer.
        if (b == k_buttons.end()) {
          failed = "unknown button";
        } else {
          // Motion, press and release as separate frames, as a hand gives them.
          wl_display_roundtrip(display);
          zwlr_virtual_pointer_v1_button(pointer, now_ms(), b->second, WL_POINTER_BUTTON_STATE_PRESSED);
          zwlr_virtual_pointer_v1_frame(pointer);
          wl_display_roundtrip(display);
          zwlr_virtual_pointer_v1_button(pointer, now_ms(), b->second, WL_POINTER_BUTTON_STATE_RELEASED);
          zwlr_virtual_pointer_v1_frame(pointer);
        }
      }
    } else {
      failed = "unknown command";
    }
    // Waits until the compositor has handled everything sent for this line, so the answer never
    // runs ahead of the input. A lost connection ends the program without an answer.
    if (wl_display_roundtrip(display) < 0) return 1;
    // The flush matters: a caller waiting on a pipe would otherwise not see the answer.
    std::cout << (failed ? "error " + *failed : std::string("ok")) << std::endl;
  }
  return 0;
}

// Copies the token, since the event's string is valid only during the callback.
void on_token_done(void* data, xdg_activation_token_v1*, const char* token) {
  *static_cast<std::optional<std::string>*>(data) = token;
}
const xdg_activation_token_v1_listener k_token_listener = {on_token_done};

int run_token(wl_display* display, globals& g) {
  if (g.activation == nullptr) {
    std::cerr << "the compositor offers no activation tokens\n";
    return 1;
  }
  std::optional<std::string> token;
  xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(g.activation);
  xdg_activation_token_v1_add_listener(request, &k_token_listener, &token);
  xdg_activation_token_v1_commit(request);
  // Each dispatch sends queued requests, blocks for events and runs on_token_done, which ends the
  // loop by filling the token. A connection error ends it with the token still empty.
  while (!token && wl_display_dispatch(display) >= 0) {
  }
  if (!token) return 1;
  std::cout << *token << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "seat" && mode != "token") {
    std::cerr << "usage: kova-e2e-wayland seat|token\n";
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::cerr << "cannot connect to the Wayland display\n";
    return 1;
  }
  // The listeners keep this address, so it must outlive every dispatch on the display.
  globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &k_registry_listener, &g);
  // The first round trip delivers the globals, which on_global binds. The second delivers the
  // events of the objects just bound, among them the output's mode; without it the width and
  // height could still be 0.
  wl_display_roundtrip(display);
  wl_display_roundtrip(display);
  const int code = mode == "seat" ? run_seat(display, g) : run_token(display, g);
  wl_display_disconnect(display);
  return code;
}
