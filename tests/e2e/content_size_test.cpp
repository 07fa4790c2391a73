// The page gets the size the application asks for (1280 x 860), whoever draws the window's title
// bar: nobody (X11 without a window manager), the compositor (sway), or the program itself (GTK's
// client-side title bar, as under weston and GNOME).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "harness.hpp"

// Checks that the page's own area, without any title bar, is 1280 x 860 in two set-ups. Each case
// gets a fresh home directory and a page server whose page reports its inner size at load and on
// each resize; the program is started on that page and the test waits for a report of the right
// size. For the client-drawn title bar, a Wayland run first starts a private headless compositor
// and points the program at it, while an X11 run sets a toolkit variable instead.
extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A headless weston of the test's own, which leaves the title bar to the client.
class weston {
 public:
  weston() {
    const std::string log = m_dir + "/weston.log";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view v(*e);
      if (!v.starts_with("XDG_RUNTIME_DIR=") && !v.starts_with("WAYLAND_DISPLAY=")) env.emplace_back(v);
    }
    env.push_back("XDG_RUNTIME_DIR=" + m_dir);
    std::vector<char*> envp;
    // Pointers are taken once env is complete, since a later push_back could reallocate and move
    // the strings they point into.
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const char* argv[] = {"/usr/bin/weston",
                          "--backend=headless-backend.so",
                          "--socket=wayland-weston",
                          "--width=1920",
                          "--height=1080",
                          "--idle-time=0",
                          "--shell=desktop-shell.so",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), envp.data()) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    chmod(m_dir.c_str(), 0700);
    // A process that has just started does not accept clients yet, so readiness means that its
    // socket has appeared; after a failed start the -1 skips the wait of up to 30 seconds.
    m_ready = m_pid > 0 && eventually([&] { return fs::exists(socket()); }, std::chrono::seconds(30));
  }
  ~weston() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      // Waits for the process to end and reaps it, so that it no longer uses the directory removed
      // next.
      waitpid(m_pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  weston(const weston&) = delete;
  weston& operator=(const weston&) = delete;
  [[nodiscard]] bool ready() const { return m_ready; }
  [[nodiscard]] std::string socket() const { return m_dir + "/wayland-weston"; }

 private:
  std::string m_dir = make_temp_dir("weston");
  pid_t m_pid = -1;
  bool m_ready = false;
};

struct kept_home {
  std::string path = make_temp_dir("content-home");
  ~kept_home() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(content_size, the_page_gets_the_asked_size_whoever_draws_the_title_bar) {
  struct size_case {
    const char* name;
    bool client_title_bar;  // the toolkit draws the title bar itself
  };
  const size_case cases[] = {{"the display's own decorations", false},
                             {"a title bar that the client draws", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declaration order matters: locals are destroyed in reverse, so app goes first, then the
    // server and the home directory, and the compositor last.
    std::unique_ptr<weston> other;
    kept_home home;
    page_server server;
    server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) + R"(<script>
function size() { report('size', {width: innerWidth, height: innerHeight}); }
addEventListener('resize', size);
size();
</script>)");
    launch_options options{server.origin() + "/", {}, true};
    options.home = home.path;
    if (c.client_title_bar && on_wayland()) {
      // weston offers no server-side decorations: GTK draws its own title bar there.
      other = std::make_unique<weston>();
      ASSERT_TRUE(other->ready()) << "weston did not start";
      fs::create_directories(home.path + "/runtime");
      options.env["WAYLAND_DISPLAY"] =
          link_display_socket(home.path + "/runtime", other->socket(), "wayland-weston");
    } else if (c.client_title_bar) {
      options.env["GTK_CSD"] = "1";
    }
    app_process app(options);
    const auto sized = [&](const nlohmann::json& r) {
      // innerHeight leaves out the title bar: if a bar of 40 pixels were taken from the 860, the
      // page would report 820 and not match. The tag is tested first because other reports need
      // not hold a width.
      return r.value("tag", "") == "size" && r["value"]["width"] == 1280 && r["value"]["height"] == 860;
    };
    EXPECT_TRUE(server.reports().wait_for(sized, std::chrono::seconds(30)))
        << "the page got "
        << (server.reports().all().empty() ? nlohmann::json() : server.reports().all().back()) << "\n"
        << app.stderr_text();
  }
}

}  // namespace
}  // namespace e2e
