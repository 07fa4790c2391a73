// Popups are the page's, never the window's: however a popup comes about (noopener, a page that
// drops its opener and moves on), it has no bridge and no marker, and its calls are nobody's; one
// click opens one; no page closes the application's window; a refused page prints only on the
// user's input.
#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

// A stand-in link opener that logs its one argument per line.
struct link_log {
  std::string dir = make_temp_dir("popup-opener");
  std::string log = dir + "/calls.log";
  std::string path = write_standin(dir + "/opener", "printf '%s\\n' \"$1\" >> '" + log + "'\n");
  [[nodiscard]] std::string calls() const { return read_file(log); }
};

// What a popup's page reports of itself: whether it has the window's scripts, and what a call
// through the interface (when it has one) or straight to the channel gets.
std::string probe_page(const page_server& server) {
  return "<!DOCTYPE html><title>probe</title>" + report_script(server.origin()) + k_call_script + R"(<script>
(async function () {
  const bridge = typeof window.__WEBSHELL__;
  const marker = typeof window.__KOVA_DESKTOP__;
  let answer = 'none';
  if (bridge !== 'undefined') {
    const r = await call('install_desktop_update', {});
    answer = r.ok ? 'ran' : r.error;
  }
  report('probe', {bridge: bridge, marker: marker, answer: answer});

})();
</script>)";
}

// An admitted page opens a same-origin popup that has no opener (noopener), or whose page drops
// its opener and goes on to the probe. Before, both probes found __WEBSHELL__ and the marker,
// since the engine gives a popup its opener's scripts and those only asked window.opener, and a
// call from them ran as the window's.
TEST(popups, a_popup_without_an_opener_gets_no_bridge_and_no_marker) {
  struct popup_case {
    const char* name;
    const char* open;  // what the click runs
  };
  const popup_case cases[] = {
      {"noopener", "window.open('/probe', 'p', 'noopener,width=420,height=380')"},
      {"opener dropped", "window.open('/drop', 'p', 'width=420,height=380')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_server server;
    server.page("/probe", probe_page(server));
    server.page("/drop",
                "<!DOCTYPE html><title>drop</title><script>window.opener = null;"
                "location.replace('/probe');</script>");
    server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) +
                         "<button id=go>open</button><script>"
                         "const go = document.getElementById('go'); go.focus();"
                         "go.addEventListener('click', function () { " +
                         std::string(c.open) +
                         "; });"
                         "report('ready', true);</script>");
    link_log opener;
    app_process app(launch_options{server.origin() + "/", {{"KOVA_TEST_LINK_OPENER", opener.path}}, true});
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window) << app.stderr_text();
    ASSERT_TRUE(server.reports().wait_tag("ready"));
    send_keys(*window, "Return");
    // Either the popup opens in the shell and reports, or its address goes to the browser.
    std::optional<nlohmann::json> probe;
    ASSERT_TRUE(eventually([&] {
      probe = server.reports().wait_tag("probe", std::chrono::milliseconds(100));
      return probe.has_value() || !opener.calls().empty();
    })) << app.stderr_text();
    if (probe) {
      EXPECT_EQ((*probe)["value"],
                (nlohmann::json{{"bridge", "undefined"}, {"marker", "undefined"}, {"answer", "none"}}))
          << app.stderr_text();
    }
    send_keys(*window, "ctrl+q");
    EXPECT_EQ(app.wait_exit(), 0);
  }
}

// Popup storms from an admitted page: one click and 200 sized window.open calls; one click and a
// chain of 24 timers that each open one (the engine counts them as the click's); a click in a frame
// of another origin. One popup for the click, none for the frame. Before, 200 of 200 opened (1.7 GB),
// 24 from the timers, and the frame's opened as the page's.
TEST(popups, one_click_opens_one_popup_and_a_foreign_frame_none) {
  struct storm_case {
    const char* name;
    bool in_frame;
    const char* storm;  // run on the click; reports how many window.open calls returned a window
    int popups;
  };
  const storm_case cases[] = {
      {"200 calls", false,
       "let n = 0; for (let i = 0; i < 200; i++) if (window.open('/p', 'p' + i, 'width=300,height=200')) n++;"
       "report('opened', n);",
       1},
      {"a timer chain", false,
       "let n = 0, i = 0; (function next() { if (window.open('/p', 'p' + i, 'width=300,height=200')) n++;"
       " if (++i < 24) setTimeout(next, 10); else report('opened', n); })();",
       1},
      {"a frame of another origin", true,
       "let n = 0; for (let i = 0; i < 20; i++) if (window.open('/p', 'p' + i, 'width=300,height=200')) n++;"
       "report('opened', n);",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_server server;
    page_server other("127.0.0.2");
    const std::string storm =
        "<!DOCTYPE html><title>t</title><style>body{margin:0}button{width:100vw;height:100vh}"
        "</style><button id=go>go</button>" +
        report_script(server.origin()) +
        "<script>const go = document.getElementById('go'); go.focus();"
        "go.addEventListener('click', function () { " +
        c.storm + " }); report('ready', true);</script>";
    server.page("/p", "<!DOCTYPE html><title>popup</title>");
    other.page("/p", "<!DOCTYPE html><title>popup</title>");
    other.page("/", storm);
    if (c.in_frame) {
      server.page("/",
                  "<!DOCTYPE html><style>body{margin:0}iframe{border:0;width:100vw;height:100vh}</style>"
                  "<iframe src='" +
                      other.origin() + "/'></iframe>");
    } else {
      server.page("/", storm);
    }
    link_log opener;
    app_process app(launch_options{server.origin() + "/", {{"KOVA_TEST_LINK_OPENER", opener.path}}, true});
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window) << app.stderr_text();
    ASSERT_TRUE(server.reports().wait_tag("ready"));
    click(*window, 200, 200);
    const auto opened = server.reports().wait_tag("opened");
    ASSERT_TRUE(opened) << app.stderr_text();
    EXPECT_EQ((*opened)["value"], c.popups) << app.stderr_text();
    EXPECT_TRUE(
        eventually([&] { return count_windows(app.pid()) == 1 + c.popups; }, std::chrono::seconds(10)))
        << count_windows(app.pid()) << " windows";
    send_keys(*window, "ctrl+q");
    EXPECT_EQ(app.wait_exit(), 0);
  }
}

// Neither a popup's opener.close() nor the window's own page's window.close() ends the
// application, and closing with a popup open ends cleanly (no toolkit warnings about freed
// windows). Before, both ended the program, and every end with a popup open wrote GLib criticals
// from gtk_window_set_transient_for.
TEST(popups, pages_cannot_close_the_window_and_the_end_with_popups_is_clean) {
  struct close_case {
    const char* name;
    const char* on_click;
    bool window_manager;  // the end: the window manager's close of the window; else Ctrl+Q
  };
  const close_case cases[] = {
      {"a popup's opener.close()", "window.open('/closer', 'c', 'width=300,height=200');", false},
      {"a popup's opener.close(), then the close button",
       "window.open('/closer', 'c', 'width=300,height=200');", true},
      // The engine cancels the page's loads in flight as it takes the page's window.close(), which
      // the shell then refuses: a report cancelled that way is sent again.
      {"the page's own window.close()",
       "window.close(); (function again() { report('closed', true).catch(function () { "
       "setTimeout(again, 50); }); })();",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_server server;
    server.page("/closer", "<!DOCTYPE html><title>closer</title>" + report_script(server.origin()) +
                               "<script>opener.close(); report('closed', true);</script>");
    server.page("/",
                "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) +
                    "<button id=go>go</button><script>const go = document.getElementById('go'); go.focus();"
                    "go.addEventListener('click', function () { " +
                    std::string(c.on_click) +
                    " });"
                    "document.addEventListener('keydown', function (e) { if (e.key === 'x') report('alive', "
                    "true); });"
                    "report('ready', true);</script>");
    app_process app(launch_options{server.origin() + "/", {}, true});
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window) << app.stderr_text();
    ASSERT_TRUE(server.reports().wait_tag("ready"));
    send_keys(*window, "Return");
    ASSERT_TRUE(server.reports().wait_tag("closed")) << app.stderr_text();
    // The window still answers (the close, had it been carried out, comes before this key).
    send_keys(*window, "x");
    EXPECT_TRUE(server.reports().wait_tag("alive", std::chrono::seconds(10))) << "the window went";
    EXPECT_FALSE(app.wait_exit(std::chrono::milliseconds(1))) << "the program ended";
    if (c.window_manager) {
      request_close(*window);
    } else {
      send_keys(*window, "ctrl+q");
    }
    EXPECT_EQ(app.wait_exit(), 0);
    EXPECT_EQ(app.stderr_text().find("CRITICAL"), std::string::npos) << app.stderr_text();
  }
}

// A refused page's window.print() at load, without the user, opens no print dialog; the same page
// printing on the user's key opens it. Before, the refused page opened the dialog at once.
TEST(popups, a_refused_page_prints_only_on_the_users_input) {
  page_server refused("127.0.0.2");
  refused.page(
      "/", "<!DOCTYPE html><title>t</title>" + report_script(refused.origin()) +
               "<script>window.print(); report('printed', true);"
               "document.addEventListener('keydown', function (e) { if (e.key === 'p') window.print(); });"
               "</script>");
  app_process app(launch_options{refused.origin() + "/", {}, true});
  const auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  ASSERT_TRUE(refused.reports().wait_tag("printed"));
  EXPECT_TRUE(eventually([&] {
    return app.stderr_text().find("refused window.print()") != std::string::npos;
  })) << app.stderr_text();
  EXPECT_FALSE(find_window(app.pid(), "Print", std::chrono::seconds(1)))
      << "the dialog opened without the user";
  send_keys(*window, "p");
  EXPECT_TRUE(find_window(app.pid(), "Print")) << "the user's key did not print\n" << app.stderr_text();
  send_keys(*window, "ctrl+q");
  EXPECT_EQ(app.wait_exit(), 0);
}

// The toolkit's inspector never opens from the shell's own dialogs: Ctrl+Shift+D and Ctrl+Shift+I
// on the print dialog. Before, Ctrl+Shift+D there opened the toolkit's inspector.
TEST(popups, the_shells_dialogs_never_open_the_toolkits_inspector) {
  page_server server;
  server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) +
                       "<script>report('ready', true);</script>");
  app_process app(launch_options{server.origin() + "/", {}, true});
  const auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  ASSERT_TRUE(server.reports().wait_tag("ready"));
  send_keys(*window, "ctrl+p");
  const auto dialog = find_window(app.pid(), "Print");
  ASSERT_TRUE(dialog) << app.stderr_text();
  send_keys(*dialog, "ctrl+shift+d");
  send_keys(*dialog, "ctrl+shift+i");
  // The inspector comes as windows of its own (titled with the program's name): only the window and
  // the dialog are there.
  EXPECT_FALSE(eventually([&] { return count_windows(app.pid()) > 2; }, std::chrono::seconds(2)))
      << "the inspector opened";
  send_keys(*window, "ctrl+q");
  EXPECT_EQ(app.wait_exit(), 0);
}

// A popup that asks for the whole screen opens within its opener's window, titled with whose page
// it shows; the window keeps its title. Before, it covered the screen titled "KOVA".
TEST(popups, a_popup_fits_its_opener_and_names_its_origin) {
  page_server server;
  page_server other("127.0.0.2");
  other.page("/p", "<!DOCTYPE html><title>popup</title>");
  server.page("/",
              "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) +
                  "<button id=go>go</button><script>const go = document.getElementById('go'); go.focus();"
                  "go.addEventListener('click', function () { window.open('" +
                  other.origin() +
                  "/p', 'p', 'width=20000,height=20000'); });"
                  "report('ready', true);</script>");
  app_process app(launch_options{server.origin() + "/", {}, true});
  const auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  ASSERT_TRUE(server.reports().wait_tag("ready"));
  send_keys(*window, "Return");
  const auto popup = find_window(app.pid(), "KOVA \u2014 " + other.origin());
  ASSERT_TRUE(popup) << app.stderr_text();
  const geometry opener = window_geometry(*window);
  const geometry shown = window_geometry(*popup);
  EXPECT_LE(shown.width, opener.width);
  EXPECT_LE(shown.height, opener.height);
  EXPECT_EQ(window_title(*window), "KOVA");
  send_keys(*window, "ctrl+q");
  EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace e2e
