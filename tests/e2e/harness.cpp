// End-to-end harness implementation.
#include "harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

// Runs the program under test on a private X display and gives tests ways to drive and observe it:
// local web servers, key presses, its stderr and the process table. A test environment starts Xvfb
// before the first test, since both the launched program and xdotool need its display name. Pages
// post JSON to the /report route of a page_server, which stores it in a report_sink on a server
// thread while the test thread blocks in wait_for. Destructors end the server thread, the launched
// process group and a home made here, so a test cleans up by leaving scope.
extern char** environ;

namespace e2e {

std::string make_temp_dir(const std::string& tag) {
  // Every folder made here goes when the test program ends, when the programs it ran have ended.
  static std::mutex mutex;
  static std::vector<std::string> made_dirs;
  static const bool removed_at_exit = std::atexit([] {
                                        std::error_code ignored;
                                        for (const auto& dir : made_dirs)
                                          std::filesystem::remove_all(dir, ignored);
                                      }) == 0;
  (void)removed_at_exit;
  std::string templ = testing::TempDir() + "kova-e2e-" + tag + "-XXXXXX";
  char* made = mkdtemp(templ.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  std::lock_guard lock(mutex);
  made_dirs.emplace_back(made);
  return made;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string write_standin(const std::string& path, const std::string& body) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n" << body;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
  }
  if (chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + path + " executable");
  return path;
}

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// ---------------------------------------------------------------------------------------------

void report_sink::add(nlohmann::json report) {
  {
    std::lock_guard lock(m_mutex);
    m_reports.push_back(std::move(report));
  }
  // Notified after the lock is released, so a woken waiter does not at once block on the mutex.
  m_changed.notify_all();
}

// Each wake-up searches from the oldest report, so one that arrived before the call counts and one
// already found matches again. To wait for a second "alive", the predicate must therefore compare
// its value with 2. It runs with the mutex held and must not call back into the sink.
std::optional<nlohmann::json> report_sink::wait_for(const std::function<bool(const nlohmann::json&)>& pred,
                                                    std::chrono::milliseconds patience) {
  std::unique_lock lock(m_mutex);
  std::optional<nlohmann::json> found;
  m_changed.wait_for(lock, patience, [&] {
    for (const auto& r : m_reports) {
      if (pred(r)) {
        found = r;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::optional<nlohmann::json> report_sink::wait_tag(const std::string& tag,
                                                    std::chrono::milliseconds patience) {
  return wait_for([&](const nlohmann::json& r) { return r.value("tag", "") == tag; }, patience);
}

void report_sink::clear() {
  std::lock_guard lock(m_mutex);
  m_reports.clear();
}

std::vector<nlohmann::json> report_sink::all() {
  std::lock_guard lock(m_mutex);
  return m_reports;
}

page_server::page_server(const std::string& host, int port) : m_host(host) {
  // Runs before routing, so requests for unknown paths are recorded too. A request is recorded on
  // arrival, before its response is produced.
  m_server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(m_mutex);
      m_requests.push_back(req.target);
    }
    m_changed.notify_all();
    // Lets pages of other origins post their reports here; the OPTIONS branch answers the
    // preflight that some cross-origin requests need.
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Cache-Control", "no-store");
    if (req.method == "OPTIONS") {
      res.set_header("Access-Control-Allow-Methods", "GET, POST");
      res.set_header("Access-Control-Allow-Headers", "Content-Type");
      res.status = 204;
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  m_server.Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
    // With exceptions turned off, malformed JSON yields a discarded value, which is dropped while
    // the page still gets a normal answer.
    auto j = nlohmann::json::parse(req.body, nullptr, false);
    if (!j.is_discarded()) m_reports.add(std::move(j));
    res.set_content("{}", "application/json");
  });
  // Binding comes before the thread starts, so a failure throws here and origin() knows the real
  // port even when 0 asked for a free one.
  m_port = port == 0 ? m_server.bind_to_any_port(m_host) : (m_server.bind_to_port(m_host, port) ? port : -1);
  if (m_port <= 0) throw std::runtime_error("cannot bind " + m_host);
  m_thread = std::thread([this] { m_server.listen_after_bind(); });
  // Until the thread runs the server, stop() in the destructor would not reach it. A thread's start
  // does not stall, so this wait needs no bound.
  while (!m_server.is_running()) std::this_thread::sleep_for(5ms);
}

page_server::~page_server() {
  // stop() makes listen_after_bind return; the join must follow before the members used by the
  // handlers are destroyed.
  m_server.stop();
  if (m_thread.joinable()) m_thread.join();
}

std::string page_server::origin() const {
  return "http://" + m_host + ":" + std::to_string(m_port);
}

void page_server::page(const std::string& path, std::string html) {
  m_server.Get(path, [html = std::move(html)](const httplib::Request&, httplib::Response& res) {
    res.set_content(html, "text/html; charset=utf-8");
  });
}

std::vector<std::string> page_server::requests() {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

// Compares the whole target, query included: "/payload" does not match "/payload?x=1". Earlier
// requests count as well.
bool page_server::wait_for_request(const std::string& path_and_query) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, k_patience, [&] {
    for (const auto& r : m_requests) {
      if (r == path_and_query) return true;
    }
    return false;
  });
}

std::string report_script(const std::string& server_origin) {
  return "<script>function report(tag, value) { return fetch('" + server_origin +
         "/report', {method: 'POST', body: JSON.stringify({tag: tag, value: value})}); }</script>\n";
}

// ---------------------------------------------------------------------------------------------

std::string program_path(bool test_build) {
  // KOVA_E2E_PROGRAM_DIR: the kova-desktop directory of another build (an older commit's, say),
  // whose programs the tests then run instead of this build's.
  if (const char* dir = std::getenv("KOVA_E2E_PROGRAM_DIR"); dir != nullptr && *dir != '\0') {
    return std::string(dir) + (test_build ? "/kova-desktop-test" : "/kova-desktop");
  }
  return test_build ? KOVA_TEST_PROGRAM : KOVA_PROGRAM;
}

std::string bare_window_path() {
  return KOVA_BARE_WINDOW;
}

app_process::app_process(const launch_options& options) {
  m_own_home = options.home.empty();
  m_home = m_own_home ? make_temp_dir("home") : options.home;
  m_stderr_path = m_home + "/stderr.txt";
  for (const auto& d : options.home_dirs) std::filesystem::create_directories(m_home + "/" + d);
  std::filesystem::create_directories(m_home + "/tmp");

  // The environment: ours, with a private HOME and display, and the options applied.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    const auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env.erase("KOVA_DESKTOP_URL");
  env["HOME"] = m_home;
  env["XDG_CONFIG_HOME"] = m_home + "/.config";
  env["XDG_DATA_HOME"] = m_home + "/.local/share";
  env["XDG_CACHE_HOME"] = m_home + "/.cache";
  env["TMPDIR"] = m_home + "/tmp";
  // The running copy is found through the user's runtime directory: one per HOME, so that tests
  // beside each other do not find each other's program.
  std::filesystem::create_directories(m_home + "/runtime");
  std::filesystem::permissions(m_home + "/runtime", std::filesystem::perms::owner_all);
  env["XDG_RUNTIME_DIR"] = m_home + "/runtime";
  apply_display_environment(env);
  // No session bus and no accessibility bus: otherwise the toolkit autolaunches bus daemons that
  // outlive the program and its process group.
  env["GTK_A11Y"] = "none";
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + m_home + "/no-session-bus";
  if (options.app_url) env["KOVA_DESKTOP_URL"] = *options.app_url;
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> flat;
  for (const auto& [k, v] : env) flat.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : flat) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string program = !options.program.empty() ? options.program : program_path(options.test_build);
  std::string argv0 = options.argv0.empty() ? program : options.argv0;
  char* argv[] = {argv0.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, m_stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Its own process group, so the engine's helper processes can be ended with it.
  posix_spawnattr_t attrs;
  posix_spawnattr_init(&attrs);
  posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attrs, 0);
  const int rc = posix_spawn(&m_pid, program.c_str(), &actions, &attrs, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attrs);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
}

app_process::~app_process() {
  if (!m_status && m_pid > 0) {
    kill(-m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  } else if (m_pid > 0) {
    kill(-m_pid, SIGKILL);  // helper processes that outlived the program
  }
  std::error_code ec;
  if (m_own_home) std::filesystem::remove_all(m_home, ec);
}

std::optional<int> app_process::wait_exit(std::chrono::milliseconds patience) {
  eventually(
      [this] {
        if (m_status) return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      patience);
  return m_status;
}

std::string app_process::stderr_text() const {
  return read_file(m_stderr_path);
}

}  // namespace e2e
