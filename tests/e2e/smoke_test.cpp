// The smoke test of the built program, the same on Linux and on macOS: it starts the shipped
// program at a page this test serves on 127.0.0.1, reads what the page reports (the desktop
// marker, a call the access policy refuses, a call it admits), ends the program with SIGTERM and
// checks that it exits with status 0. It is driven only through the page, a local HTTP server
// and process control, so it needs nothing of a display but one to exist: on Linux it starts its
// own Xvfb (as a program; no X11 code is linked), on macOS the logged-in session's window server
// is used. It has a harness of its own, small and portable, apart from the X11 one of the other
// end-to-end tests.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Upper bound for any wait: a guard against hangs, not a measurement.
constexpr auto k_patience = 60s;

// A fresh directory below the test's temporary directory.
std::string make_temp_dir(const std::string& tag) {
  std::string templ = testing::TempDir() + "kova-smoke-" + tag + "-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return templ;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts `args` with `env`; its standard input from /dev/null, its standard error into
// `stderr_path` unless that is empty; in a process group of its own when `own_group`.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::string& stderr_path, bool own_group) {
  std::vector<std::string> flat;
  for (const auto& [k, v] : env) flat.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : flat) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!stderr_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawnattr_t attrs;
  posix_spawnattr_init(&attrs);
  if (own_group) {
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attrs, 0);
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attrs, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attrs);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

// The environment of this process as a map.
std::map<std::string, std::string> own_environment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv(*e);
    const auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  return env;
}

#if defined(__linux__)
// Linux: a private X server for the test program, Xvfb on a display number it picks itself
// (-displayfd), started and ended as a process.
std::string g_display;

class display_environment : public testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd,    "-screen", "0",
                                     "1920x1080x24",  "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ), 0)
        << "cannot start Xvfb";
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
    g_display = ":" + number;
  }
  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }

 private:
  pid_t m_pid = -1;
};

[[maybe_unused]] const auto* const k_display = testing::AddGlobalTestEnvironment(new display_environment);
#endif

// A page server on 127.0.0.1 and a free port: the page at "/", and POST /report collecting the
// JSON the page sends.
class page_server {
 public:
  explicit page_server(std::string html) {
    m_server.Get("/", [html = std::move(html)](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      res.set_content(html, "text/html; charset=utf-8");
    });
    m_server.Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
      auto j = nlohmann::json::parse(req.body, nullptr, false);
      if (!j.is_discarded()) {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(j));
      }
      m_changed.notify_all();
      res.set_content("{}", "application/json");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() reaches the server only once its thread runs it; a thread's start does not stall.
    while (!m_server.is_running()) std::this_thread::sleep_for(5ms);
  }
  ~page_server() {
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
  }
  page_server(const page_server&) = delete;
  page_server& operator=(const page_server&) = delete;

  [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  // The report whose "tag" is `tag`, once it came; nothing after k_patience.
  [[nodiscard]] std::optional<nlohmann::json> wait_tag(const std::string& tag) {
    std::unique_lock lock(m_mutex);
    std::optional<nlohmann::json> found;
    m_changed.wait_for(lock, k_patience, [&] {
      for (const auto& r : m_reports) {
        if (r.is_object() && r.value("tag", "") == tag) {
          found = r;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  httplib::Server m_server;
  int m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<nlohmann::json> m_reports;
};

// The shipped program, started with a fresh HOME and KOVA_DESKTOP_URL, in a process group of its
// own (the engine's helper processes on Linux are its children); the group is killed at the end.
class program {
 public:
  explicit program(const std::string& url) : m_home(make_temp_dir("home")) {
    m_stderr = m_home + "/stderr.txt";
    std::filesystem::create_directories(m_home + "/tmp");
    std::filesystem::create_directories(m_home + "/runtime");
    std::filesystem::permissions(m_home + "/runtime", std::filesystem::perms::owner_all);
    auto env = own_environment();
    env["HOME"] = m_home;
    env["TMPDIR"] = m_home + "/tmp";
    env["KOVA_DESKTOP_URL"] = url;
#if defined(__linux__)
    env["XDG_CONFIG_HOME"] = m_home + "/.config";
    env["XDG_DATA_HOME"] = m_home + "/.local/share";
    env["XDG_CACHE_HOME"] = m_home + "/.cache";
    env["XDG_RUNTIME_DIR"] = m_home + "/runtime";
    env["DISPLAY"] = g_display;
    env.erase("WAYLAND_DISPLAY");
    env["GDK_BACKEND"] = "x11";
    // No session or accessibility bus: the toolkit would start bus daemons that outlive the test.
    env["GTK_A11Y"] = "none";
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + m_home + "/no-session-bus";
#endif
    m_pid = spawn({KOVA_SMOKE_PROGRAM}, env, m_stderr, true);
  }
  ~program() {
    if (m_pid > 0) {
      if (!m_status) {
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
      } else {
        kill(-m_pid, SIGKILL);  // helper processes that outlived the program
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(m_home, ec);
  }
  program(const program&) = delete;
  program& operator=(const program&) = delete;

  [[nodiscard]] pid_t pid() const noexcept {
    return m_pid;
  }
  [[nodiscard]] std::string stderr_text() const {
    return read_file(m_stderr);
  }

  // The exit status (128 + signal for a death by a signal), or nothing while it still runs after
  // k_patience.
  [[nodiscard]] std::optional<int> wait_exit() {
    const auto deadline = std::chrono::steady_clock::now() + k_patience;
    while (!m_status && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
    return m_status;
  }

 private:
  std::string m_home;
  std::string m_stderr;
  pid_t m_pid = -1;
  std::optional<int> m_status;
};

// The page: what it sees of the shell, a command call the access policy refuses (a name no
// permission lists) and one it admits, reported in one piece.
constexpr const char* k_page = R"(<!DOCTYPE html><title>smoke</title><script>
async function outcome(f) {
  try { return {ok: true, value: await f()}; } catch (e) { return {ok: false, error: String(e)}; }
}
(async function () {
  var seen = {desktop: window.__KOVA_DESKTOP__, version: window.__KOVA_DESKTOP_VERSION__,
              webshell: typeof window.__WEBSHELL__};
  var refused = await outcome(function () { return __WEBSHELL__.core.invoke('no_such_command', {}); });
  var answered = await outcome(function () { return __WEBSHELL__.app.getName(); });
  await fetch('/report', {method: 'POST',
                          body: JSON.stringify({tag: 'smoke', value: {seen: seen, refused: refused, answered: answered}})});
})();
</script>)";

TEST(smoke, the_page_sees_the_shell_one_call_is_refused_another_answered_and_sigterm_exits_0) {
  page_server server(k_page);
  program app(server.origin() + "/");
  const auto report = server.wait_tag("smoke");
  ASSERT_TRUE(report) << "the page reported nothing; the program said:\n" << app.stderr_text();
  const nlohmann::json& v = (*report)["value"];
  EXPECT_EQ(v["seen"]["desktop"], true) << v.dump();
  EXPECT_EQ(v["seen"]["version"], KOVA_SMOKE_VERSION) << v.dump();
  EXPECT_EQ(v["seen"]["webshell"], "object") << v.dump();
  EXPECT_EQ(v["refused"],
            (nlohmann::json{{"ok", false}, {"error", "Command no_such_command not allowed by ACL"}}));
  EXPECT_EQ(v["answered"], (nlohmann::json{{"ok", true}, {"value", KOVA_SMOKE_NAME}}));

  // SIGTERM is how a session or a service manager ends a program: an ordinary exit with status 0.
  ASSERT_EQ(kill(app.pid(), SIGTERM), 0);
  const auto status = app.wait_exit();
  ASSERT_TRUE(status) << "the program was still running " << k_patience.count() << " s after SIGTERM";
  EXPECT_EQ(*status, 0) << app.stderr_text();
}

}  // namespace
