// The last faults of a working day with a web application: a service worker's notification brings
// the window back, sharing the screen asks each time.
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "desktop_bus.hpp"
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

void a_click_brings_the_window_forward(bool portal);

// A team application's unread count (navigator.setAppBadge) reaches the launcher that docks read,
// for the application's desktop entry; clearAppBadge and leaving the page take it away; a page the
// access policy admits to nothing sets none. Before, navigator.setAppBadge did not exist.
TEST(workday, the_unread_count_reaches_the_launcher_and_goes_with_the_page) {
  desktop_bus bus;
  page_server other("127.0.0.2", 0);
  other.page("/",
             report_script(other.origin()) +
                 "<!DOCTYPE html><title>other</title><script>report('other', typeof navigator.setAppBadge);"
                 "if (navigator.setAppBadge) navigator.setAppBadge(99);</script>");
  page_server server("127.0.0.1", 0);
  server.page("/", report_script(server.origin()) +
                       R"(<!DOCTYPE html><title>team</title><button id=go>go</button>
<script>
document.getElementById('go').focus();
report('ready', typeof navigator.setAppBadge);
document.addEventListener('keydown', function (e) {
  if (e.key === '3') navigator.setAppBadge(3).then(function () { report('set', 3); });
  if (e.key === 'f') navigator.setAppBadge().then(function () { report('set', 'flag'); });
  if (e.key === 'c') navigator.clearAppBadge().then(function () { report('set', 0); });
  if (e.key === 'm') navigator.setAppBadge(-1).catch(function (err) { report('refused', err.name); });
  if (e.key === 'l') { navigator.setAppBadge(5); location.href = ')" +
                       other.origin() + R"(/'; }
});
</script>)");
  launch_options options{server.origin() + "/", {}, true};
  options.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  app_process app(options);
  const auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  const auto ready = server.reports().wait_tag("ready");
  ASSERT_TRUE(ready) << app.stderr_text();
  EXPECT_EQ((*ready)["value"], "function");
  const std::string entry = "application://app.kova.desktop.desktop";
  const auto update = [&](std::int64_t count, bool visible, bool urgent, int nth = 1) {
    return bus
        .wait_launcher([&, seen = 0](const launcher_update& u) mutable {
          return u.app_uri == entry && u.count == count && u.count_visible == visible && u.urgent == urgent &&
                 ++seen == nth;
        })
        .has_value();
  };
  send_keys(*window, "3");
  EXPECT_TRUE(update(3, true, false)) << "the count did not reach the launcher\n" << app.stderr_text();
  send_keys(*window, "f");
  EXPECT_TRUE(update(0, false, true)) << "a badge without a number";
  send_keys(*window, "c");
  EXPECT_TRUE(update(0, false, false)) << "clearAppBadge";
  send_keys(*window, "m");
  const auto refused = server.reports().wait_tag("refused");
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["value"], "TypeError");
  send_keys(*window, "l");
  EXPECT_TRUE(update(5, true, false));
  EXPECT_TRUE(update(0, false, false, 2)) << "the badge stayed when the page went";
  const auto seen = other.reports().wait_tag("other");
  ASSERT_TRUE(seen) << app.stderr_text();
  // The refused page has no bridge key: whatever it calls sets nothing. A last count from the
  // application's page would be the next update; there is none.
  send_keys(*window, "ctrl+q");
  EXPECT_EQ(app.wait_exit(), 0);
  for (const auto& u : bus.launcher_updates()) EXPECT_NE(u.count, 99) << "the refused page set the badge";
}

// A chat application's notifications come from its service worker (registration.showNotification):
// a click on one brings the window forward, and the worker's notificationclick runs. The first start
// allows notifications; the second shows one as it loads, with no input of the user's since (the
// toolkit brings a window forward only with the time of the last input it saw, which would be
// older than the test's own window taking the focus). Before, the click closed the notification and
// left the window behind.
TEST(workday, a_click_on_a_service_workers_notification_brings_the_window_forward) {
  // The engine shows notifications through the desktop portal where it believes it runs sandboxed.
  for (const bool portal : {false, true}) {
    SCOPED_TRACE(portal ? "through the portal" : "through the notification service");
    a_click_brings_the_window_forward(portal);
  }
}

void a_click_brings_the_window_forward(bool portal) {
  desktop_bus bus;
  kept_home home;
  page_server server("127.0.0.1", 0);
  server.http().Get("/sw.js", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"(
self.addEventListener('message', function (e) {
  self.registration.showNotification('Ping', {body: e.data, tag: 'chat'});
});
self.addEventListener('notificationclick', function (e) {
  e.notification.close();
  e.waitUntil(self.clients.matchAll({includeUncontrolled: true}).then(function (all) {
    all.forEach(function (c) { c.postMessage('clicked'); });
  }));
});)",
                    "text/javascript");
  });
  server.page("/",
              report_script(server.origin()) + R"(<!DOCTYPE html><title>chat</title><button id=go>go</button>
<script>
document.getElementById('go').focus();
navigator.serviceWorker.addEventListener('message', function (e) { report('worker', e.data); });
function notify() {
  navigator.serviceWorker.ready.then(function (r) { r.active.postMessage('new message'); });
}
navigator.serviceWorker.register('/sw.js').then(function () { return navigator.serviceWorker.ready; })
  .then(function () {
    report('ready', Notification.permission);
    if (Notification.permission === 'granted') notify();
  }, function (e) { report('ready', String(e)); });
document.addEventListener('keydown', function (e) {
  if (e.key === 'n') Notification.requestPermission().then(function (p) { report('answer', p); });
});
</script>)");
  launch_options options{server.origin() + "/", {}, true};
  options.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  options.home = home.path;
  if (portal) options.env["WEBKIT_USE_PORTAL"] = "1";
  {
    app_process app(options);
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window) << app.stderr_text();
    ASSERT_TRUE(server.reports().wait_tag("ready")) << app.stderr_text();
    send_keys(*window, "n");
    const auto question = find_window(app.pid(), k_question);
    ASSERT_TRUE(question) << app.stderr_text();
    send_keys(*question, "alt+a");
    const auto answer = server.reports().wait_tag("answer");
    ASSERT_TRUE(answer);
    ASSERT_EQ((*answer)["value"], "granted");
    send_keys(*window, "ctrl+q");
    EXPECT_EQ(app.wait_exit(), 0);
  }
  server.reports().clear();
  app_process app(options);
  const auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  const auto ready = server.reports().wait_tag("ready");
  ASSERT_TRUE(ready) << app.stderr_text();
  ASSERT_EQ((*ready)["value"], "granted");
  const auto shown = bus.wait_notification([](const desktop_notification& n) { return n.summary == "Ping"; });
  ASSERT_TRUE(shown) << app.stderr_text();
  if (portal) {
    EXPECT_FALSE(shown->portal_id.empty()) << "not shown through the portal";
  } else {
    EXPECT_EQ(shown->app_name, "KOVA") << "the notification does not come from the application's name";
  }
  const auto elsewhere = take_focus();
  ASSERT_NE(focused_window(), *window);
  bus.click(*shown);
  EXPECT_TRUE(server.reports().wait_tag("worker")) << "the worker's notificationclick did not run";
  EXPECT_TRUE(eventually([&] { return focused_window() == *window; }, std::chrono::seconds(10)))
      << "the window did not come forward\n"
      << app.stderr_text();
}

}  // namespace
}  // namespace e2e
