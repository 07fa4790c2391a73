// The harness's windows and input under Wayland: a headless sway (wlroots, software rendering) per
// test program, its IPC (swaymsg) for the windows, and the seat helper (wayland_seat.cpp) for keys
// and clicks.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "display_impl.hpp"

extern char** environ;

namespace e2e::wayland {
namespace {

struct session {
  std::string runtime_dir;
  std::string socket;  // the display's socket, an absolute path (WAYLAND_DISPLAY)
  std::string ipc;     // the compositor's IPC socket (SWAYSOCK)
  pid_t compositor = -1;
  pid_t seat = -1;
  FILE* seat_in = nullptr;
  FILE* seat_out = nullptr;
  std::mutex seat_mutex;
};

session& current() {
  static session s;
  return s;
}

std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs `args` to its end and returns what it printed; nothing when it failed.
std::optional<std::string> capture(std::vector<std::string> args) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto argv = argv_of(args);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[65536];
  for (ssize_t n; rc == 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (rc != 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

std::optional<nlohmann::json> ipc(const std::string& type, const std::string& message = "") {
  std::vector<std::string> args = {"/usr/bin/swaymsg", "-s", current().ipc, "-r", "-t", type};
  if (!message.empty()) args.push_back(message);
  const auto text = capture(std::move(args));
  if (!text) return std::nullopt;
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// A program's window as the compositor shows it.
struct view {
  unsigned long id = 0;
  pid_t pid = 0;
  std::string title;
  std::string app_id;
  int x = 0, y = 0;  // where the window's own area (its xdg geometry) begins in the layout, and its size
  int width = 0, height = 0;
  bool focused = false;
  bool urgent = false;
  bool full_screen = false;
};

void collect(const nlohmann::json& node, std::vector<view>& out) {
  if (node.contains("pid") && node.contains("app_id")) {
    view v;
    v.id = node.value("id", 0ul);
    v.pid = node.value("pid", 0);
    v.title = node["name"].is_string() ? node["name"].get<std::string>() : "";
    v.app_id = node["app_id"].is_string() ? node["app_id"].get<std::string>() : "";
    const auto& rect = node["rect"];
    const auto& content = node["window_rect"];
    v.x = rect.value("x", 0) + content.value("x", 0);
    v.y = rect.value("y", 0) + content.value("y", 0);
    // The size the compositor gives the window's own area ("geometry" is only the size it first had).
    v.width = content.value("width", 0);
    v.height = content.value("height", 0);
    v.focused = node.value("focused", false);
    v.urgent = node.value("urgent", false);
    v.full_screen = node.value("fullscreen_mode", 0) != 0;
    // A view is in the tree from its first commit; it is there for the user once it has a size.
    if (v.width > 0 && v.height > 0) out.push_back(v);
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (node.contains(children)) {
      for (const auto& child : node[children]) collect(child, out);
    }
  }
}

std::vector<view> views() {
  std::vector<view> out;
  if (const auto tree = ipc("get_tree")) collect(*tree, out);
  return out;
}

std::optional<view> view_of(unsigned long window) {
  for (const auto& v : views()) {
    if (v.id == window) return v;
  }
  return std::nullopt;
}

// Sends one command line to the seat helper and waits for its answer.
bool seat_command(const std::string& line) {
  session& s = current();
  std::lock_guard lock(s.seat_mutex);
  if (s.seat_in == nullptr) return false;
  std::fputs((line + "\n").c_str(), s.seat_in);
  std::fflush(s.seat_in);
  char answer[256];
  if (std::fgets(answer, sizeof answer, s.seat_out) == nullptr) return false;
  return std::string_view(answer).rfind("ok", 0) == 0;
}

void focus(unsigned long window) {
  compositor_command("[con_id=" + std::to_string(window) + "] focus");
}

}  // namespace

bool compositor_command(const std::string& command) {
  const auto answer = ipc("command", command);
  if (!answer || !answer->is_array()) return false;
  for (const auto& a : *answer) {
    if (!a.value("success", false)) return false;
  }
  return true;
}

std::string activation_token() {
  const auto printed = capture({KOVA_E2E_WAYLAND_HELPER, "token"});
  if (!printed) return {};
  std::string token = *printed;
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  return token;
}

std::string start_server() {
  session& s = current();
  s.runtime_dir = make_temp_dir("wayland");
  chmod(s.runtime_dir.c_str(), 0700);
  s.ipc = s.runtime_dir + "/ipc.sock";
  const std::string config = s.runtime_dir + "/sway.config";
  {
    // One output of 1920 x 1080; every window floats, as on a stacking desktop, and so keeps the size
    // it asks for, centred; a window that asks to come forward is marked urgent (the default).
    std::ofstream out(config);
    out << "output HEADLESS-1 mode --custom 1920x1080@60Hz position 0 0\n"
           "xwayland disable\n"
           "default_border none\n"
           "default_floating_border none\n"
           "for_window [app_id=\".*\"] floating enable\n"
           "focus_on_window_activation urgent\n";
  }
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    const auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env.erase("DISPLAY");
  env.erase("WAYLAND_DISPLAY");
  env["XDG_RUNTIME_DIR"] = s.runtime_dir;
  env["SWAYSOCK"] = s.ipc;
  env["WLR_BACKENDS"] = "headless";
  env["WLR_RENDERER"] = "pixman";
  env["WLR_LIBINPUT_NO_DEVICES"] = "1";
  std::vector<std::string> flat;
  for (const auto& [k, v] : env) flat.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& kv : flat) envp.push_back(kv.data());
  envp.push_back(nullptr);

  // sway refuses to run as root: as root it runs as an ordinary user of a user namespace of its
  // own, whose one user is root outside (its sockets are root's, so the programs under test reach
  // them).
  std::vector<std::string> args = {"/usr/bin/sway", "-c", config};
  if (geteuid() == 0) {
    args.insert(args.begin(), {"/usr/bin/unshare", "--user", "--map-user=1000", "--map-group=1000"});
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = s.runtime_dir + "/sway.log";
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  auto argv = argv_of(args);
  const int rc = posix_spawn(&s.compositor, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start sway");

  // Ready once the display's socket is there and the IPC answers.
  const bool ready = eventually(
      [&] {
        if (waitpid(s.compositor, nullptr, WNOHANG) == s.compositor) {
          s.compositor = -1;
          return true;
        }
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(s.runtime_dir, ec)) {
          const std::string name = entry.path().filename();
          if (name.rfind("wayland-", 0) == 0 && entry.is_socket()) s.socket = entry.path();
        }
        return !s.socket.empty() && std::filesystem::exists(s.ipc) && ipc("get_version").has_value();
      },
      std::chrono::seconds(30));
  if (!ready || s.compositor < 0) throw std::runtime_error("sway did not start: " + read_file(log));

  setenv("WAYLAND_DISPLAY", s.socket.c_str(), 1);
  setenv("SWAYSOCK", s.ipc.c_str(), 1);
  unsetenv("DISPLAY");

  // The seat's keyboard and pointer, for the whole test program.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> seat_args = {KOVA_E2E_WAYLAND_HELPER, "seat"};
  auto seat_argv = argv_of(seat_args);
  if (posix_spawn(&s.seat, seat_argv[0], &actions, nullptr, seat_argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start the seat helper");
  }
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  s.seat_in = fdopen(in[1], "w");
  s.seat_out = fdopen(out[0], "r");
  char line[64];
  if (std::fgets(line, sizeof line, s.seat_out) == nullptr || std::string_view(line) != "ready\n") {
    throw std::runtime_error("the seat helper did not start");
  }
  return s.socket;
}

void stop_server() {
  session& s = current();
  if (s.seat_in != nullptr) std::fclose(s.seat_in);
  if (s.seat_out != nullptr) std::fclose(s.seat_out);
  s.seat_in = s.seat_out = nullptr;
  for (pid_t* pid : {&s.seat, &s.compositor}) {
    if (*pid > 0) {
      kill(*pid, SIGTERM);
      waitpid(*pid, nullptr, 0);
      *pid = -1;
    }
  }
  std::error_code ec;
  if (!s.runtime_dir.empty()) std::filesystem::remove_all(s.runtime_dir, ec);
}

std::optional<unsigned long> find_window(pid_t pid, const std::string& title,
                                         std::chrono::milliseconds patience) {
  std::optional<unsigned long> found;
  eventually(
      [&] {
        for (const auto& v : views()) {
          if (v.pid == pid && v.title == title) {
            found = v.id;
            return true;
          }
        }
        return false;
      },
      patience);
  return found;
}

geometry window_geometry(unsigned long window) {
  const auto v = view_of(window);
  return v ? geometry{v->width, v->height} : geometry{};
}

std::string window_title(unsigned long window) {
  const auto v = view_of(window);
  return v ? v->title : "";
}

// Wayland windows carry no icon of their own: the desktop takes it from the application's entry.
std::vector<unsigned long> window_icon(unsigned long) {
  return {};
}

// The compositor's close (xdg_toplevel.close), as its close button or keyboard shortcut sends it.
void request_close(unsigned long window) {
  compositor_command("[con_id=" + std::to_string(window) + "] kill");
}

void send_keys(unsigned long window, const std::string& keys) {
  focus(window);
  std::istringstream in(keys);
  for (std::string combo; in >> combo;) seat_command("key " + combo);
}

void click(unsigned long window, int x, int y, int button) {
  const auto v = view_of(window);
  if (!v) return;
  focus(window);
  seat_command("click " + std::to_string(v->x + x) + " " + std::to_string(v->y + y) + " " +
               std::to_string(button));
}

void click_on_screen(int x, int y) {
  seat_command("click " + std::to_string(x) + " " + std::to_string(y) + " 1");
}

std::vector<unsigned long> windows_of(pid_t pid) {
  std::vector<unsigned long> out;
  for (const auto& v : views()) {
    if (v.pid == pid) out.push_back(v.id);
  }
  return out;
}

unsigned long focused_window() {
  for (const auto& v : views()) {
    if (v.focused) return v.id;
  }
  return 0;
}

std::shared_ptr<void> take_focus() {
  // A small window of another program (one of weston's demonstration clients), in front with the
  // keyboard.
  struct focus_holder {
    pid_t pid = -1;
    ~focus_holder() {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  };
  auto held = std::make_shared<focus_holder>();
  std::vector<std::string> args = {"/usr/bin/weston-flower"};
  auto argv = argv_of(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&held->pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) held->pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  std::optional<unsigned long> window;
  eventually([&] {
    for (const auto& v : views()) {
      if (v.pid == held->pid) window = v.id;
    }
    return window.has_value();
  });
  if (window) {
    focus(*window);
    eventually([&] { return focused_window() == *window; });
  }
  return held;
}

std::pair<std::string, std::string> window_class(unsigned long window) {
  const auto v = view_of(window);
  return v ? std::make_pair(v->app_id, v->app_id) : std::pair<std::string, std::string>{};
}

bool window_urgent(unsigned long window) {
  const auto v = view_of(window);
  return v && v->urgent;
}

bool full_screen_state(unsigned long window) {
  const auto v = view_of(window);
  return v && v->full_screen;
}

std::optional<unsigned long> find_framed_window(const std::string& title) {
  std::optional<unsigned long> found;
  eventually([&] {
    for (const auto& v : views()) {
      if (v.title == title) found = v.id;
    }
    return found.has_value();
  });
  return found;
}

std::pair<int, int> screen_size() {
  const auto outputs = ipc("get_outputs");
  if (!outputs || !outputs->is_array() || outputs->empty()) return {0, 0};
  const auto& rect = (*outputs)[0]["rect"];
  return {rect.value("width", 0), rect.value("height", 0)};
}

}  // namespace e2e::wayland
