// A later start brings the running copy's window forward with the launcher's activation token, on
// X11 and under Wayland, whatever the compositor does with a window that asks: focus it, or mark it
// urgent. Whoever else connects to the running copy's socket cannot freeze it, nor keep a later
// start waiting.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct kept_home {
  std::string path = make_temp_dir("activation-home");
  ~kept_home() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The application's identifier, which names its socket in the runtime directory.
constexpr const char* k_identifier = "app.kova.desktop";

launch_options options_for(const page_server& server, const std::string& home) {
  launch_options o{server.origin() + "/", {}, true};
  o.home = home;
  return o;
}

TEST(activation, a_second_start_with_the_launchers_token_brings_the_window_forward) {
  struct policy_case {
    const char* name;
    bool focus;  // the compositor focuses a window that asks with a valid token; else marks it urgent
  };
  const policy_case cases[] = {{"focus on activation", true}, {"urgent on activation", false}};
  for (const auto& c : cases) {
    if (!on_wayland() && !c.focus) continue;  // X11 has no window manager here to mark it
    SCOPED_TRACE(c.name);
    set_focus_on_activation(c.focus);
    kept_home home;
    page_server server;
    server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) +
                         "<script>report('ready', true);</script>");
    app_process first(options_for(server, home.path));
    const auto window = find_window(first.pid(), "KOVA");
    ASSERT_TRUE(window) << first.stderr_text();
    ASSERT_TRUE(server.reports().wait_tag("ready"));
    const auto elsewhere = take_focus();
    ASSERT_NE(focused_window(), *window);
    ASSERT_FALSE(window_urgent(*window));

    auto options = options_for(server, home.path);
    for (const auto& [k, v] : launcher_environment()) {
      ASSERT_FALSE(v.empty()) << "the launcher got no token";
      options.env[k] = v;
    }
    app_process second(options);
    const auto code = second.wait_exit(std::chrono::seconds(10));
    ASSERT_TRUE(code) << second.stderr_text();
    EXPECT_EQ(*code, 0) << second.stderr_text();
    if (c.focus) {
      EXPECT_TRUE(eventually([&] { return focused_window() == *window; }, std::chrono::seconds(5)))
          << "the window did not take the focus";
    } else {
      EXPECT_TRUE(eventually([&] { return window_urgent(*window); }, std::chrono::seconds(5)))
          << "the window was not marked urgent";
      EXPECT_NE(focused_window(), *window);
    }
  }
  set_focus_on_activation(false);
}

// A connection to the socket that sends nothing, as many as one likes, again and again.
class idle_connections {
 public:
  explicit idle_connections(std::string path) : m_path(std::move(path)) {
    m_thread = std::thread([this] {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
      while (!m_stop) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
          m_open.push_back(fd);
          ++m_made;
        } else if (fd >= 0) {
          close(fd);
        }
        // Old connections go now and then, so the queue always has room for new ones.
        if (m_open.size() > 64) {
          close(m_open.front());
          m_open.erase(m_open.begin());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      for (const int fd : m_open) close(fd);
    });
  }
  ~idle_connections() {
    m_stop = true;
    m_thread.join();
  }
  [[nodiscard]] int made() const { return m_made; }

 private:
  std::string m_path;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_made{0};
  std::vector<int> m_open;
  std::thread m_thread;
};

TEST(activation, idle_connections_to_the_socket_neither_freeze_the_window_nor_hold_a_second_start) {
  kept_home home;
  page_server server;
  // The page asks the shell (its main thread) for the application's name, again and again.
  server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) + k_call_script +
                       R"(<script>
let n = 0;
(async function ask() {
  const r = await call('app.name');
  if (r.ok) report('answered', ++n);
  setTimeout(ask, 50);
})();
</script>)");
  app_process first(options_for(server, home.path));
  const auto window = find_window(first.pid(), "KOVA");
  ASSERT_TRUE(window) << first.stderr_text();
  ASSERT_TRUE(server.reports().wait_tag("answered")) << first.stderr_text();

  idle_connections attack(home.path + "/runtime/" + k_identifier + ".socket");
  ASSERT_TRUE(eventually([&] { return attack.made() >= 20; }, std::chrono::seconds(20)));
  // Answers go on while the connections come: twenty more take a second or two, where a main thread
  // that waits for each connection's line gets through one connection a second.
  const int seen = server.reports().all().back().value("value", 0);
  EXPECT_TRUE(server.reports().wait_for(
      [&](const nlohmann::json& r) {
        return r.value("tag", "") == "answered" && r.value("value", 0) > seen + 20;
      },
      std::chrono::seconds(10)))
      << "the running copy hardly answers its page";
  app_process second(options_for(server, home.path));
  const auto code = second.wait_exit(std::chrono::seconds(15));
  ASSERT_TRUE(code) << "the second start is still waiting\n" << second.stderr_text();
  EXPECT_EQ(*code, 0) << second.stderr_text();
  EXPECT_EQ(first.wait_exit(std::chrono::milliseconds(1)), std::nullopt) << "the first copy ended";
}

}  // namespace
}  // namespace e2e
