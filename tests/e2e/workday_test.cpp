// The last faults of a working day with a web application: sharing the screen asks each time.
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
constexpr const char* k_question = "Permission";

// A HOME kept across starts.
struct kept_home {
  std::string path = make_temp_dir("workday-home");
  ~kept_home() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Sharing the screen (the engine's made-up screen in the test build) asks on every call, after a
// restart too, while the camera's answer stays kept. Before, one Allow was kept and every later
// start shared the screen without a question.
TEST(workday, sharing_the_screen_asks_every_time_after_a_restart_too) {
  kept_home home;
  page_server server("127.0.0.1", 0);
  server.page("/", report_script(server.origin()) + R"(<!DOCTYPE html><button id=go>go</button><script>
document.getElementById('go').focus();
report('ready', true);
document.addEventListener('keydown', function (e) {
  if (e.key !== 's') return;
  navigator.mediaDevices.getDisplayMedia({video: true}).then(function (stream) {
    report('shared', stream.getVideoTracks().map(function (t) { return t.readyState; }));
    stream.getTracks().forEach(function (t) { t.stop(); });
  }, function (err) { report('shared', err.name); });
});
</script>)");
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first start" : "next start");
    launch_options options{server.origin() + "/", {}, true};
    options.home = home.path;
    app_process app(options);
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window) << app.stderr_text();
    ASSERT_TRUE(server.reports().wait_tag("ready"));
    for (int call = 0; call < 2; ++call) {
      send_keys(*window, "s");
      const auto question = find_window(app.pid(), k_question);
      ASSERT_TRUE(question) << "sharing the screen was not asked (call " << call << ")\n"
                            << app.stderr_text();
      send_keys(*question, "alt+a");
      const auto shared = server.reports().wait_tag("shared");
      ASSERT_TRUE(shared) << app.stderr_text();
      EXPECT_EQ((*shared)["value"], (nlohmann::json{"live"}));
      ASSERT_TRUE(
          eventually([&] { return !find_window(app.pid(), k_question, std::chrono::milliseconds(0)); }));
      server.reports().clear();
    }
    send_keys(*window, "ctrl+q");
    EXPECT_EQ(app.wait_exit(), 0);
    server.reports().clear();
  }
}

}  // namespace
}  // namespace e2e
