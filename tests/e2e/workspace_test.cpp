// What a workspace application kept open all day needs from the shell: notifications on the
// desktop, the camera and microphone, each asked once per origin and remembered; sign-in through a
// popup that answers its opener; and one running copy, which a second start brings forward.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "desktop_bus.hpp"
#include "harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
constexpr const char* k_question = "Permission";

// A HOME kept across starts.
struct kept_home {
  std::string path = make_temp_dir("workspace-home");
  ~kept_home() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

launch_options options_for(const page_server& server, const std::string& home, const desktop_bus* bus) {
  launch_options o{server.origin() + "/", {}, true};
  o.home = home;
  if (bus != nullptr) o.env["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
  return o;
}

// The page reports what it knows at load (Notification.permission, navigator.permissions) and, on
// the key n (a user gesture), asks for notifications and shows one whose click it reports.
const char* k_notify_page = R"(<!DOCTYPE html><title>workspace</title><button id=go>go</button><script>
document.getElementById('go').focus();
navigator.permissions.query({name: 'notifications'}).then(function (s) {
  report('loaded', {permission: Notification.permission, query: s.state});
});
document.addEventListener('keydown', function (e) {
  if (e.key !== 'n') return;
  Notification.requestPermission().then(function (p) {
    navigator.permissions.query({name: 'notifications'}).then(function (s) {
      report('answer', {permission: p, query: s.state});
      if (p !== 'granted') return;
      const shown = new Notification('Standup', {body: 'in five minutes'});
      shown.onclick = function () { report('clicked', true); };
    });
  });
});
</script>)";

// Notifications: asked once with the shell's question, shown on the desktop with the page's title
// and body, clicked back to the page, and remembered after a restart; refused, remembered as
// refused. Before, requestPermission answered "denied" at once without a question and nothing
// reached the desktop's service.
TEST(workspace, notifications_are_asked_once_shown_on_the_desktop_and_remembered) {
  struct notify_case {
    const char* name;
    bool allow;
    bool portal;  // the engine shows notifications through the desktop portal, as it does sandboxed
  };
  const notify_case cases[] = {
      {"allowed", true, false}, {"refused", false, false}, {"allowed, through the portal", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool allow = c.allow;
    desktop_bus bus;
    kept_home home;
    const auto options = [&](const page_server& server) {
      auto o = options_for(server, home.path, &bus);
      if (c.portal) o.env["WEBKIT_USE_PORTAL"] = "1";
      return o;
    };
    int port = 0;
    {
      page_server server("127.0.0.1", 0);
      port = server.port();
      server.page("/", report_script(server.origin()) + k_notify_page);
      app_process app(options(server));
      const auto window = find_window(app.pid(), "KOVA");
      ASSERT_TRUE(window) << app.stderr_text();
      const auto loaded = server.reports().wait_tag("loaded");
      ASSERT_TRUE(loaded) << app.stderr_text();
      EXPECT_EQ((*loaded)["value"], (nlohmann::json{{"permission", "default"}, {"query", "prompt"}}));
      send_keys(*window, "n");
      const auto question = find_window(app.pid(), k_question);
      ASSERT_TRUE(question) << "the shell did not ask\n" << app.stderr_text();
      send_keys(*question, allow ? "alt+a" : "alt+d");
      const auto answer = server.reports().wait_tag("answer");
      ASSERT_TRUE(answer) << app.stderr_text();
      const std::string state = allow ? "granted" : "denied";
      EXPECT_EQ((*answer)["value"], (nlohmann::json{{"permission", state}, {"query", state}}));
      if (allow) {
        const auto shown =
            bus.wait_notification([](const desktop_notification& n) { return n.summary == "Standup"; });
        ASSERT_TRUE(shown) << app.stderr_text();
        EXPECT_EQ(shown->body, "in five minutes");
        if (c.portal) {
          EXPECT_FALSE(shown->portal_id.empty()) << "not shown through the portal";
        }
        bus.click(*shown);
        EXPECT_TRUE(server.reports().wait_tag("clicked")) << "the page's click handler did not run";
      }
      send_keys(*window, "ctrl+q");
      EXPECT_EQ(app.wait_exit(), 0);
    }
    // The next start knows the answer, and asks nothing.
    page_server again("127.0.0.1", port);
    again.page("/", report_script(again.origin()) + k_notify_page);
    app_process app(options(again));
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window);
    const auto loaded = again.reports().wait_tag("loaded");
    ASSERT_TRUE(loaded);
    const std::string state = allow ? "granted" : "denied";
    if (allow) {
      EXPECT_EQ((*loaded)["value"], (nlohmann::json{{"permission", state}, {"query", state}}));
    } else {
      // The engine shows a refusal it was given at start as not decided yet ("default"); asking
      // is refused all the same, without a question.
      EXPECT_NE((*loaded)["value"]["permission"], "granted");
      EXPECT_NE((*loaded)["value"]["query"], "granted");
    }
    send_keys(*window, "n");
    const auto answer = again.reports().wait_tag("answer");
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["value"]["permission"], state);
    EXPECT_FALSE(find_window(app.pid(), k_question, std::chrono::seconds(1))) << "asked again";
  }
}

// Pages that may not ask are refused without a question: a page outside the access policy asking
// for notifications and the camera, and a frame of another origin inside an admitted page.
TEST(workspace, refused_pages_and_other_origins_frames_get_no_question) {
  desktop_bus bus;
  page_server admitted;
  page_server other("127.0.0.2");
  const std::string asks = R"(<script>
document.addEventListener('keydown', function (e) {
  if (e.key !== 'n') return;
  Notification.requestPermission().then(function (p) { report('notifications', p); });
  navigator.mediaDevices.getUserMedia({video: true, audio: true}).then(
      function () { report('camera', 'granted'); }, function (err) { report('camera', err.name); });
  // The engine's originals, from a fresh frame of its own.
  const fresh = document.createElement('iframe');
  document.body.appendChild(fresh);
  fresh.contentWindow.Notification.requestPermission().then(function (p) { report('nested', p); });
});
document.body.focus();
report('ready', true);
</script>)";
  other.page("/", "<!DOCTYPE html><body tabindex=0>" + report_script(other.origin()) + asks);
  struct ask_case {
    const char* name;
    page_server* server;  // whose reports come back
    std::string page;     // what the window shows
  };
  // The frame fills the window, so the key goes to it once it has the focus (a click there).
  admitted.page("/",
                "<!DOCTYPE html><style>body{margin:0}iframe{border:0;width:100vw;height:100vh}</style>"
                "<iframe src='" +
                    other.origin() + "/'></iframe>");
  const ask_case cases[] = {{"a refused page", &other, other.origin() + "/"},
                            {"a frame of another origin", &other, admitted.origin() + "/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kept_home home;
    launch_options o{c.page, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}, true};
    o.home = home.path;
    app_process app(o);
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window) << app.stderr_text();
    ASSERT_TRUE(c.server->reports().wait_tag("ready"));
    // The key reaches the frame once a click gave it the focus, which may take more than one.
    std::optional<nlohmann::json> notifications;
    for (int i = 0; i < 10 && !notifications; ++i) {
      click(*window, 300, 300);
      send_keys(*window, "n");
      notifications = c.server->reports().wait_tag("notifications", std::chrono::seconds(3));
    }
    const auto camera = c.server->reports().wait_tag("camera");
    ASSERT_TRUE(notifications && camera) << app.stderr_text();
    EXPECT_EQ((*notifications)["value"], "denied");
    EXPECT_EQ((*camera)["value"], "NotAllowedError");
    EXPECT_FALSE(find_window(app.pid(), k_question, std::chrono::seconds(1))) << "a question was shown";
    c.server->reports().clear();
  }
}

// A frame of another origin is never asked about in the page's name. The engine does not say
// which frame asks for the clipboard (a script's paste) or follows a link for another application,
// so the page would be named as the one asking, and Allow would let every later frame read the
// clipboard without a question. Before, both showed the shell's question naming the admitted page.
TEST(workspace, a_frame_of_another_origin_is_never_asked_in_the_pages_name) {
  page_server admitted;
  page_server other("127.0.0.2");
  other.page("/",
             "<!DOCTYPE html><body tabindex=0><input id=field>" + report_script(other.origin()) + R"(<script>
document.addEventListener('keydown', function (e) {
  if (e.key === 'p') report('paste', document.execCommand('paste'));
  if (e.key === 'l') { location.href = 'slack://open?team=T1'; report('link', true); }
});
document.body.focus();
report('ready', true);
</script>)");
  admitted.page("/",
                "<!DOCTYPE html><style>body{margin:0}iframe{border:0;width:100vw;height:100vh}</style>"
                "<iframe src='" +
                    other.origin() + "/'></iframe>");
  for (const char* key : {"p", "l"}) {
    SCOPED_TRACE(key);
    kept_home home;
    {
      // The system has an application for slack: links (see comforts_test.cpp).
      fs::create_directories(home.path + "/.local/share/applications");
      fs::create_directories(home.path + "/.config");
      std::ofstream(home.path + "/.local/share/applications/kova-slack.desktop")
          << "[Desktop Entry]\nType=Application\nName=Slack Stand-in\nExec=/bin/true %u\n"
             "MimeType=x-scheme-handler/slack;\n";
      std::ofstream(home.path + "/.config/mimeapps.list")
          << "[Default Applications]\nx-scheme-handler/slack=kova-slack.desktop\n";
    }
    app_process app(options_for(admitted, home.path, nullptr));
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window) << app.stderr_text();
    ASSERT_TRUE(other.reports().wait_tag("ready"));
    const char* tag = *key == 'p' ? "paste" : "link";
    // The key reaches the frame once a click gave it the focus, which may take more than one.
    std::optional<nlohmann::json> done;
    for (int i = 0; i < 10 && !done; ++i) {
      click(*window, 300, 300);
      send_keys(*window, key);
      done = other.reports().wait_tag(tag, std::chrono::seconds(3));
    }
    ASSERT_TRUE(done) << app.stderr_text();
    EXPECT_FALSE(find_window(app.pid(), k_question, std::chrono::seconds(2))) << "asked in the page's name";
    EXPECT_FALSE(find_window(app.pid(), "Open Link", std::chrono::seconds(1))) << "asked in the page's name\n"
                                                                               << app.stderr_text();
    if (*key == 'p') {
      EXPECT_EQ((*done)["value"], false) << "the frame pasted";
    }
    other.reports().clear();
  }
}

// An answer in the answers' file that is not one (an origin that does not parse, a value of the
// wrong type) is skipped with a message, and the others still count. Before, such an origin, handed
// to the engine, aborted every start.
TEST(workspace, a_damaged_answers_file_costs_only_its_damaged_entries) {
  kept_home home;
  page_server server("127.0.0.1", 0);
  server.page("/", report_script(server.origin()) + k_notify_page);
  fs::create_directories(home.path + "/.local/share/app.kova.desktop");
  std::ofstream(home.path + "/.local/share/app.kova.desktop/permissions.json") << R"({"answers": [
    {"origin": "not an origin at all", "what": "notifications", "allowed": true},
    {"origin": ":::", "what": "notifications", "allowed": false},
    {"origin": ")" + server.origin() + R"(", "what": "notifications", "allowed": true}]})";
  app_process app(options_for(server, home.path, nullptr));
  const auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  const auto loaded = server.reports().wait_tag("loaded");
  ASSERT_TRUE(loaded) << app.stderr_text();
  EXPECT_EQ((*loaded)["value"], (nlohmann::json{{"permission", "granted"}, {"query", "granted"}}));
  EXPECT_TRUE(eventually([&] {
    return app.stderr_text().find("skipped 2 entries of ") != std::string::npos;
  })) << app.stderr_text();
  send_keys(*window, "ctrl+q");
  EXPECT_EQ(app.wait_exit(), 0);
}

// An answer in the file for an origin the policy refuses is no answer the user gave (the shell
// never asks such a page): a refused page does not see it. Before, a planted "allowed" entry made
// Notification.permission "granted" for a 127.0.0.2 page.
TEST(workspace, an_answer_for_a_refused_origin_is_not_honoured) {
  kept_home home;
  page_server refused("127.0.0.2", 0);
  refused.page("/", report_script(refused.origin()) + k_notify_page);
  fs::create_directories(home.path + "/.local/share/app.kova.desktop");
  std::ofstream(home.path + "/.local/share/app.kova.desktop/permissions.json") << R"({"answers": [
    {"origin": ")" + refused.origin() + R"(", "what": "notifications", "allowed": true}]})";
  app_process app(options_for(refused, home.path, nullptr));
  const auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  const auto loaded = refused.reports().wait_tag("loaded");
  ASSERT_TRUE(loaded) << app.stderr_text();
  EXPECT_NE((*loaded)["value"]["permission"], "granted");
  EXPECT_NE((*loaded)["value"]["query"], "granted");
  send_keys(*window, "ctrl+q");
  EXPECT_EQ(app.wait_exit(), 0);
}

// The camera and microphone (the engine's made-up devices in the test build) give live tracks
// after Allow, and the next start does not ask again. Before, getUserMedia was refused without a
// question.
TEST(workspace, camera_and_microphone_give_live_tracks_after_allow) {
  kept_home home;
  page_server server("127.0.0.1", 0);
  const std::string page =
      report_script(server.origin()) + R"(<!DOCTYPE html><button id=go>go</button><script>
document.getElementById('go').focus();
report('ready', true);
document.addEventListener('keydown', function (e) {
  if (e.key !== 'c') return;
  navigator.mediaDevices.getUserMedia({video: true, audio: true}).then(function (stream) {
    report('media', stream.getTracks().map(function (t) { return t.kind + ':' + t.readyState; }).sort());
  }, function (err) { report('media', err.name); });
});
</script>)";
  server.page("/", page);
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first start" : "next start");
    app_process app(options_for(server, home.path, nullptr));
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window) << app.stderr_text();
    ASSERT_TRUE(server.reports().wait_tag("ready"));
    send_keys(*window, "c");
    if (first) {
      const auto question = find_window(app.pid(), k_question);
      ASSERT_TRUE(question) << app.stderr_text();
      send_keys(*question, "alt+a");
    }
    const auto media = server.reports().wait_tag("media");
    ASSERT_TRUE(media) << app.stderr_text();
    EXPECT_EQ((*media)["value"], (nlohmann::json{"audio:live", "video:live"}));
    if (!first) {
      EXPECT_FALSE(find_window(app.pid(), k_question, std::chrono::seconds(1))) << "asked again";
    }
    server.reports().clear();
    send_keys(*window, "ctrl+q");
    EXPECT_EQ(app.wait_exit(), 0);
  }
}

// Sign-in through a popup: window.open with a size returns the popup, whose page (another origin,
// as an identity provider's is) has no bridge and no marker, answers its opener with postMessage
// and closes itself. It cannot send its opener to the asset origin. Before, window.open returned
// null and the address went to the user's browser.
TEST(workspace, a_sign_in_popup_answers_its_opener_and_closes) {
  page_server app_server;
  page_server idp("127.0.0.2");
  idp.page("/login", "<!DOCTYPE html><title>sign in</title>" + report_script(idp.origin()) + R"(<script>
// Whatever channel the engine shows a popup, a message on it gets nothing back.
const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.webshell;
const posted = channel ? channel.postMessage({key: '0'.repeat(32), origin: location.origin, cmd: 'app.name',
                                              call: '{"cmd":"app.name","args":{}}'})
                       : Promise.resolve(undefined);
posted.then(function (answer) {
  return report('popup', {bridge: typeof window.__WEBSHELL__, marker: typeof window.__KOVA_DESKTOP__,
                          answer: answer === undefined ? 'none' : String(answer), opener: !!window.opener});
}).then(function () {
  try { window.opener.location = 'webshell://localhost/'; } catch (e) {}
  window.opener.postMessage('token-123', '*');
  setTimeout(function () { window.close(); }, 300);
});
</script>)");
  app_server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(app_server.origin()) +
                           "<button id=go>sign in</button><script>"
                           "const go = document.getElementById('go'); go.focus();"
                           "go.addEventListener('click', function () {"
                           "  const w = window.open('" +
                           idp.origin() +
                           "/login', 'login', 'width=420,height=380');"
                           "  report('opened', w !== null);"
                           "});"
                           "addEventListener('message', function (e) {"
                           "  report('message', {data: e.data, origin: e.origin, href: location.href});"
                           "});"
                           "report('ready', true);</script>");
  const std::string dir = make_temp_dir("opener");
  const std::string log = dir + "/calls.log";
  const std::string opener = write_standin(dir + "/opener", "printf '%s\\n' \"$1\" >> '" + log + "'\n");
  app_process app(launch_options{app_server.origin() + "/", {{"KOVA_TEST_LINK_OPENER", opener}}, true});
  const auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  ASSERT_TRUE(app_server.reports().wait_tag("ready"));
  send_keys(*window, "Return");
  const auto opened = app_server.reports().wait_tag("opened");
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["value"], true) << "window.open gave null";
  const auto popup = idp.reports().wait_tag("popup");
  ASSERT_TRUE(popup) << app.stderr_text();
  EXPECT_EQ((*popup)["value"],
            (nlohmann::json{
                {"bridge", "undefined"}, {"marker", "undefined"}, {"answer", "none"}, {"opener", true}}));
  const auto message = app_server.reports().wait_tag("message");
  ASSERT_TRUE(message) << app.stderr_text();
  EXPECT_EQ((*message)["value"]["data"], "token-123");
  EXPECT_EQ((*message)["value"]["origin"], idp.origin());
  EXPECT_EQ((*message)["value"]["href"], app_server.origin() + "/") << "the popup moved its opener";
  EXPECT_TRUE(eventually([&] { return count_windows(app.pid()) == 1; })) << "the popup did not close";
  EXPECT_EQ(read_file(log), "") << "the address went to the browser";
}

// One running copy: a second start hands over to the first, which comes forward, and exits 0
// without a window of its own; with a session bus and without one. Before, a second copy started on
// the same website data.
TEST(workspace, a_second_start_brings_the_first_forward_and_exits) {
  KOVA_E2E_SKIP_ON_WAYLAND(
      "a compositor that guards the focus brings a window forward only with the launcher's activation "
      "token (activation_test starts with one)");
  for (const bool with_bus : {false, true}) {
    SCOPED_TRACE(with_bus ? "with a session bus" : "without a session bus");
    std::unique_ptr<desktop_bus> bus;
    if (with_bus) bus = std::make_unique<desktop_bus>();
    kept_home home;
    page_server server;
    server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) +
                         "<script>report('ready', true);</script>");
    app_process first(options_for(server, home.path, bus.get()));
    const auto window = find_window(first.pid(), "KOVA");
    ASSERT_TRUE(window) << first.stderr_text();
    ASSERT_TRUE(server.reports().wait_tag("ready"));
    const auto elsewhere = take_focus();
    ASSERT_NE(focused_window(), *window);

    app_process second(options_for(server, home.path, bus.get()));
    const auto code = second.wait_exit(std::chrono::seconds(10));
    ASSERT_TRUE(code) << second.stderr_text();
    EXPECT_EQ(*code, 0) << second.stderr_text();
    EXPECT_EQ(second.stderr_text().find("opening"), std::string::npos) << "the second start opened a window";
    EXPECT_TRUE(eventually([&] { return focused_window() == *window; }, std::chrono::seconds(5)))
        << "the first window did not come forward";
    EXPECT_EQ(server.reports().all().size(), 1u) << "the second start loaded the page";
    EXPECT_EQ(first.wait_exit(std::chrono::milliseconds(1)), std::nullopt) << "the first copy ended";
  }
}

}  // namespace
}  // namespace e2e
