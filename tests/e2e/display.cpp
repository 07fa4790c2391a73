// The display layer of the end-to-end harness: starts the display server that the run asks for
// (KOVA_E2E_DISPLAY) once per test program, and passes each window query and input of harness.hpp
// on to its implementation for that display.
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

#include "comforts_x11.hpp"
#include "display_impl.hpp"

namespace e2e {
namespace {

display_kind chosen_display() {
  const char* asked = std::getenv("KOVA_E2E_DISPLAY");
  const std::string_view name = asked == nullptr ? "" : asked;
  if (name.empty() || name == "x11") return display_kind::x11;
  if (name == "wayland") return display_kind::wayland;
  std::fprintf(stderr, "KOVA_E2E_DISPLAY must be x11 or wayland, not %s\n", asked);
  std::abort();
}

std::string g_display;

class display_environment : public testing::Environment {
 public:
  void SetUp() override {
    try {
      g_display = on_wayland() ? wayland::start_server() : x11::start_server();
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
  }
  void TearDown() override {
    if (on_wayland()) {
      wayland::stop_server();
    } else {
      x11::stop_server();
    }
  }
};

[[maybe_unused]] const auto* const k_registered = testing::AddGlobalTestEnvironment(new display_environment);

}  // namespace

display_kind display_in_use() {
  static const display_kind kind = chosen_display();
  return kind;
}

const std::string& display() {
  return g_display;
}

std::string link_display_socket(const std::string& runtime_dir, const std::string& socket,
                                const std::string& name) {
  const std::string path = runtime_dir + "/" + name;
  if (access(path.c_str(), F_OK) != 0 && link(socket.c_str(), path.c_str()) != 0) {
    (void)symlink(socket.c_str(), path.c_str());
  }
  return name;
}

void apply_display_environment(std::map<std::string, std::string>& env) {
  if (on_wayland()) {
    // Programs look for the display's socket in their runtime directory (the engine's sandbox binds
    // it from there, by name): it gets a link to the compositor's there.
    const auto runtime = env.find("XDG_RUNTIME_DIR");
    if (runtime != env.end()) {
      env["WAYLAND_DISPLAY"] = link_display_socket(runtime->second, g_display, "wayland-0");
    } else {
      env["WAYLAND_DISPLAY"] = g_display;
    }
    env["GDK_BACKEND"] = "wayland";
    env.erase("DISPLAY");
  } else {
    env["DISPLAY"] = g_display;
    env["GDK_BACKEND"] = "x11";
    env.erase("WAYLAND_DISPLAY");
  }
}

#define KOVA_E2E_ON_DISPLAY(call) (on_wayland() ? wayland::call : x11::call)

std::optional<unsigned long> find_window(pid_t pid, const std::string& title,
                                         std::chrono::milliseconds patience) {
  return KOVA_E2E_ON_DISPLAY(find_window(pid, title, patience));
}
geometry window_geometry(unsigned long window) {
  return KOVA_E2E_ON_DISPLAY(window_geometry(window));
}
std::string window_title(unsigned long window) {
  return KOVA_E2E_ON_DISPLAY(window_title(window));
}
std::vector<unsigned long> window_icon(unsigned long window) {
  return KOVA_E2E_ON_DISPLAY(window_icon(window));
}
void request_close(unsigned long window) {
  KOVA_E2E_ON_DISPLAY(request_close(window));
}
void send_keys(unsigned long window, const std::string& keys) {
  KOVA_E2E_ON_DISPLAY(send_keys(window, keys));
}
void click(unsigned long window, int x, int y, int button) {
  KOVA_E2E_ON_DISPLAY(click(window, x, y, button));
}
void click_on_screen(int x, int y) {
  KOVA_E2E_ON_DISPLAY(click_on_screen(x, y));
}
int count_windows(pid_t pid) {
  return static_cast<int>(windows_of(pid).size());
}
std::vector<unsigned long> windows_of(pid_t pid) {
  return KOVA_E2E_ON_DISPLAY(windows_of(pid));
}
unsigned long focused_window() {
  return KOVA_E2E_ON_DISPLAY(focused_window());
}
std::shared_ptr<void> take_focus() {
  return KOVA_E2E_ON_DISPLAY(take_focus());
}
std::pair<std::string, std::string> window_class(unsigned long window) {
  return KOVA_E2E_ON_DISPLAY(window_class(window));
}
bool window_urgent(unsigned long window) {
  return KOVA_E2E_ON_DISPLAY(window_urgent(window));
}
void set_focus_on_activation(bool focus) {
  if (on_wayland()) {
    wayland::compositor_command(std::string("focus_on_window_activation ") + (focus ? "focus" : "urgent"));
  }
}
std::map<std::string, std::string> launcher_environment() {
  if (on_wayland()) return {{"XDG_ACTIVATION_TOKEN", wayland::activation_token()}};
  // A startup notification id made by hand, as a launcher without a startup-notification server
  // does: only its time counts, and the current time lets the window come forward.
  return {{"DESKTOP_STARTUP_ID", "kova-e2e_TIME0"}};
}

bool full_screen_state(unsigned long window) {
  return KOVA_E2E_ON_DISPLAY(full_screen_state(window));
}
std::optional<unsigned long> find_framed_window(const std::string& title) {
  return KOVA_E2E_ON_DISPLAY(find_framed_window(title));
}
std::pair<int, int> screen_size() {
  return KOVA_E2E_ON_DISPLAY(screen_size());
}

}  // namespace e2e
