// End-to-end harness: a private display server (Xvfb, or a headless Wayland compositor), a page
// server on a loopback address, the real program as a child process, and queries about its windows
// and input into them that mean the same on either display (display.cpp).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/processes.hpp"

namespace e2e {

using namespace std::chrono_literals;

// Upper bound for any wait: a guard against hangs, not a measurement.
inline constexpr auto k_patience = 60s;

// Whether the tests (and so the program under test, built alike) run under a sanitizer, whose
// allocator and shadow memory change every figure of time and memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool k_sanitized = true;
#else
inline constexpr bool k_sanitized = false;
#endif

// The display server that this test program starts for itself: X11 (Xvfb, the default) or Wayland
// (a headless sway), as KOVA_E2E_DISPLAY says ("x11" or "wayland").
enum class display_kind { x11, wayland };
[[nodiscard]] display_kind display_in_use();
[[nodiscard]] inline bool on_wayland() {
  return display_in_use() == display_kind::wayland;
}
// Its name: DISPLAY under X11, WAYLAND_DISPLAY (the socket's path) under Wayland. The test's own
// environment names it too, for the programs that tests start.
[[nodiscard]] const std::string& display();
// Sets in `env` what a program needs to show its windows on that display, and removes what would
// send it to another.
// Under Wayland XDG_RUNTIME_DIR must be set in `env` first: the display's socket is linked into it.
void apply_display_environment(std::map<std::string, std::string>& env);
// Links the Wayland display `socket` into `runtime_dir` as `name`, where a program with that
// runtime directory finds it as WAYLAND_DISPLAY=name; returns `name`.
std::string link_display_socket(const std::string& runtime_dir, const std::string& socket,
                                const std::string& name);

// For a test of what one display does not have (an X11 protocol, say): skips it there.
#define KOVA_E2E_SKIP_ON_WAYLAND(reason) \
  if (::e2e::on_wayland()) GTEST_SKIP() << "not on Wayland: " << (reason)

// A fresh, empty directory below the test's temporary directory.
[[nodiscard]] std::string make_temp_dir(const std::string& tag);

// The whole content of the file at `path`; "" when it cannot be read.
[[nodiscard]] std::string read_file(const std::string& path);

// Writes an executable shell script to `path`: "#!/bin/sh", then `body`. Tests put such stand-ins
// in place of the programs the shell starts (the opener, the downloader) to record how they were
// called. Returns `path`.
std::string write_standin(const std::string& path, const std::string& body);

// Checks `pred` every 20 ms until it holds or `patience` has passed; whether it held. For what
// nothing announces (files, windows, standard error); reports arrive through report_sink::wait_for.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds patience = k_patience);

// The machine's processes, as /proc shows them.
using support::descendants;
using support::process_info;
using support::processes;

// What pages report back through POST /report (JSON bodies), in arrival order.
class report_sink {
 public:
  void add(nlohmann::json report);
  // Waits until some report satisfies `pred` and returns it; nothing after k_patience.
  [[nodiscard]] std::optional<nlohmann::json> wait_for(const std::function<bool(const nlohmann::json&)>& pred,
                                                       std::chrono::milliseconds patience = k_patience);
  // Waits for the report whose "tag" member equals `tag`.
  [[nodiscard]] std::optional<nlohmann::json> wait_tag(const std::string& tag,
                                                       std::chrono::milliseconds patience = k_patience);
  [[nodiscard]] std::vector<nlohmann::json> all();
  // Forgets every report so far.
  void clear();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<nlohmann::json> m_reports;
};

// An HTTP server on a loopback address and a free port, running on its own thread. Every
// response allows any origin to read it, so pages of other origins can report back.
class page_server {
 public:
  // `port` 0: a free port of the system's choice.
  explicit page_server(const std::string& host = "127.0.0.1", int port = 0);
  ~page_server();
  page_server(const page_server&) = delete;
  page_server& operator=(const page_server&) = delete;

  [[nodiscard]] int port() const noexcept { return m_port; }
  [[nodiscard]] std::string origin() const;  // "http://127.0.0.1:port"
  // Serves `html` at `path` (GET).
  void page(const std::string& path, std::string html);
  [[nodiscard]] httplib::Server& http() noexcept { return m_server; }
  [[nodiscard]] report_sink& reports() noexcept { return m_reports; }
  // Every request path (with query) the server saw, in order.
  [[nodiscard]] std::vector<std::string> requests();
  [[nodiscard]] bool wait_for_request(const std::string& path_and_query);

 private:
  std::string m_host;
  int m_port = 0;
  httplib::Server m_server;
  report_sink m_reports;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_requests;
};

// Script for test pages: report(tag, value) posts {tag, value} to the page's own server.
[[nodiscard]] std::string report_script(const std::string& server_origin);

// Script for test pages: call(name, args) resolves to {ok: true, value} or {ok: false, error}.
inline constexpr const char* k_call_script = R"(<script>
async function call(name, args) {
  try { return {ok: true, value: await __WEBSHELL__.core.invoke(name, args)}; }
  catch (e) { return {ok: false, error: String(e)}; }
}
</script>)";

struct launch_options {
  std::optional<std::string> app_url;  // KOVA_DESKTOP_URL; nothing: unset
  std::map<std::string, std::string> env;
  bool test_build = true;              // the build whose installer programs tests can replace
  std::vector<std::string> home_dirs;  // directories made below the fresh HOME before start
  std::string program;                 // another executable to start instead (e.g. an installed one)
  std::string home;                    // an existing HOME to use (kept afterwards); empty: a fresh one
  std::string argv0;                   // the name the program is started by; empty: its path
};

// The built program: the test build (installer programs replaceable) or the shipped one; those of
// the build in KOVA_E2E_PROGRAM_DIR when it is set.
[[nodiscard]] std::string program_path(bool test_build);
// The bare window of the benchmarks: the web engine alone in a window titled "bare-window", on the
// address in KOVA_DESKTOP_URL, with the engine's defaults everywhere.
[[nodiscard]] std::string bare_window_path();

// The program under test, started in its own process group with a fresh HOME.
class app_process {
 public:
  explicit app_process(const launch_options& options);
  ~app_process();
  app_process(const app_process&) = delete;
  app_process& operator=(const app_process&) = delete;

  [[nodiscard]] pid_t pid() const noexcept { return m_pid; }
  [[nodiscard]] const std::string& home() const noexcept { return m_home; }
  // The exit code (128 + signal for a signal death), or nothing if it is still running after `patience`.
  [[nodiscard]] std::optional<int> wait_exit(std::chrono::milliseconds patience = k_patience);
  [[nodiscard]] std::string stderr_text() const;

 private:
  pid_t m_pid = -1;
  std::string m_home;
  bool m_own_home = true;
  std::string m_stderr_path;
  std::optional<int> m_status;
};

// The program's windows on the test's display. A window is an X11 window id, or under Wayland the
// compositor's id of the window (sway's container).
struct geometry {
  int width = 0;
  int height = 0;
};
// The top-level window of process `pid` titled `title`, once it is mapped.
[[nodiscard]] std::optional<unsigned long> find_window(pid_t pid, const std::string& title,
                                                       std::chrono::milliseconds patience = k_patience);
// The window's size, title bar and borders that the client draws included (the X window; the
// Wayland window geometry), those that the window manager or compositor draws not.
[[nodiscard]] geometry window_geometry(unsigned long window);
[[nodiscard]] std::string window_title(unsigned long window);
// _NET_WM_ICON; empty under Wayland, whose windows carry no icon.
[[nodiscard]] std::vector<unsigned long> window_icon(unsigned long window);
// Asks the window to close the way a window manager does (WM_DELETE_WINDOW; xdg_toplevel.close).
void request_close(unsigned long window);
// Focuses the window and types key combinations into it (xdotool's key names, several separated by
// spaces), e.g. "ctrl+q", "alt+Left", "F11", "A"; through XTEST (xdotool) or the seat's virtual
// keyboard.
void send_keys(unsigned long window, const std::string& keys);
// Focuses the window, then presses and releases mouse button `button` (1 left, 3 right, 8 back,
// 9 forward) at (x, y) of the window.
void click(unsigned long window, int x, int y, int button = 1);
// Clicks the left button at (x, y) of the screen without focusing a window first (a menu that pops
// up over a window would close if the window took the keyboard back).
void click_on_screen(int x, int y);
// Number of top-level windows that `pid` has mapped.
[[nodiscard]] int count_windows(pid_t pid);
// The top-level windows that `pid` has mapped.
[[nodiscard]] std::vector<unsigned long> windows_of(pid_t pid);
// The window that has the keyboard focus (the X server's or the compositor's answer); 0: none of
// the windows that the harness can name.
[[nodiscard]] unsigned long focused_window();
// Maps a window of the test's own and gives it the keyboard focus; it goes when the result does.
[[nodiscard]] std::shared_ptr<void> take_focus();
// WM_CLASS: instance name and class name; under Wayland the application id, twice.
[[nodiscard]] std::pair<std::string, std::string> window_class(unsigned long window);
// Whether the window asks for the user's attention (the urgency hint; the compositor's mark).
[[nodiscard]] bool window_urgent(unsigned long window);
// What the compositor does with a window that asks to come forward with a valid activation token:
// focus it, or mark it urgent (sway's default). X11 has no window manager here: a window that asks
// comes forward.
void set_focus_on_activation(bool focus);
// What a launcher puts into the environment of a program it starts, so that its window may come
// forward: a fresh activation token from the compositor (XDG_ACTIVATION_TOKEN) under Wayland, a
// startup notification id that carries the X server's time (DESKTOP_STARTUP_ID) under X11.
[[nodiscard]] std::map<std::string, std::string> launcher_environment();

}  // namespace e2e
