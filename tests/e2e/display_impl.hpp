// The harness's window queries and input, once per display server: x11.cpp (Xlib, xdotool) and
// wayland.cpp (the compositor's IPC and the seat helper). display.cpp starts the display server the
// run asks for and passes each public function of harness.hpp on to its implementation.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.hpp"

namespace e2e::x11 {
// Starts the display server for this test program and returns its name (DISPLAY, WAYLAND_DISPLAY),
// which it also sets in the test's own environment; stop_server ends it.
std::string start_server();
void stop_server();
[[nodiscard]] std::optional<unsigned long> find_window(pid_t pid, const std::string& title,
                                                       std::chrono::milliseconds patience);
[[nodiscard]] geometry window_geometry(unsigned long window);
[[nodiscard]] std::string window_title(unsigned long window);
[[nodiscard]] std::vector<unsigned long> window_icon(unsigned long window);
void request_close(unsigned long window);
void send_keys(unsigned long window, const std::string& keys);
void click(unsigned long window, int x, int y, int button);
void click_on_screen(int x, int y);
[[nodiscard]] std::vector<unsigned long> windows_of(pid_t pid);
[[nodiscard]] unsigned long focused_window();
[[nodiscard]] std::shared_ptr<void> take_focus();
[[nodiscard]] std::pair<std::string, std::string> window_class(unsigned long window);
[[nodiscard]] bool window_urgent(unsigned long window);
[[nodiscard]] bool full_screen_state(unsigned long window);
[[nodiscard]] std::optional<unsigned long> find_framed_window(const std::string& title);
[[nodiscard]] std::pair<int, int> screen_size();
}  // namespace e2e::x11

namespace e2e::wayland {
std::string start_server();
void stop_server();
[[nodiscard]] std::optional<unsigned long> find_window(pid_t pid, const std::string& title,
                                                       std::chrono::milliseconds patience);
[[nodiscard]] geometry window_geometry(unsigned long window);
[[nodiscard]] std::string window_title(unsigned long window);
[[nodiscard]] std::vector<unsigned long> window_icon(unsigned long window);
void request_close(unsigned long window);
void send_keys(unsigned long window, const std::string& keys);
void click(unsigned long window, int x, int y, int button);
void click_on_screen(int x, int y);
[[nodiscard]] std::vector<unsigned long> windows_of(pid_t pid);
[[nodiscard]] unsigned long focused_window();
[[nodiscard]] std::shared_ptr<void> take_focus();
[[nodiscard]] std::pair<std::string, std::string> window_class(unsigned long window);
[[nodiscard]] bool window_urgent(unsigned long window);
[[nodiscard]] bool full_screen_state(unsigned long window);
[[nodiscard]] std::optional<unsigned long> find_framed_window(const std::string& title);
[[nodiscard]] std::pair<int, int> screen_size();
// Runs a command of the compositor (sway's IPC); whether it succeeded.
bool compositor_command(const std::string& command);
// A fresh activation token from the compositor, as a launcher gets one; empty when it gives none.
std::string activation_token();
}  // namespace e2e::wayland
