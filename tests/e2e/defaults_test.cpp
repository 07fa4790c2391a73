// The window shell's defaults in the real program: links that leave the window, closing that asks
// the page, the editing and reload keys, and the developer tools of development builds.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>

#include <gtest/gtest.h>

#include "harness.hpp"

extern char** environ;

namespace e2e {
namespace {

// A stand-in opener that appends "[call]" and then each of its arguments, one per line, to a log.
struct link_opener {
  std::string dir = make_temp_dir("opener");
  std::string log = dir + "/calls.log";
  std::string path = write_standin(
      dir + "/opener", "printf '[call]\\n' >> '" + log + "'\nprintf '%s\\n' \"$@\" >> '" + log + "'\n");
  [[nodiscard]] std::map<std::string, std::string> env() const { return {{"KOVA_TEST_LINK_OPENER", path}}; }
  [[nodiscard]] std::string calls() const { return read_file(log); }
  // Waits until the opener has been called at least once.
  [[nodiscard]] bool wait_called() const {
    return eventually([this] { return !calls().empty(); });
  }
};

// Page parts: `body` is shown with the element #go focused. Pressing x makes the page report
// "alive" with a count, the token of this load and where it is, so the test can tell that the
// same document still shows.
std::string key_page(const page_server& server, const std::string& body) {
  return "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) + body + R"(<script>
var token = String(Math.random()), alive = 0;
var go = document.getElementById('go');
if (go) go.focus();
document.addEventListener('keydown', function (e) {
  if (e.key === 'x') report('alive', {token: token, n: ++alive, href: location.href});
});
report('ready', {token: token, href: location.href});
</script>)";
}

// Presses x and waits for the page's n-th "alive" report.
std::optional<nlohmann::json> alive(page_server& server, unsigned long window, int n) {
  send_keys(window, "x");
  return server.reports().wait_for(
      [n](const nlohmann::json& r) { return r.value("tag", "") == "alive" && r["value"]["n"] == n; });
}

TEST(links, new_windows_mail_and_telephone_go_to_the_opener_and_other_schemes_reach_nobody) {
  // ORIGIN stands for the page's own origin, OTHER for another origin on the same port.
  struct link_case {
    std::string name;
    std::string body;      // holds the element #go that Return activates
    std::string expected;  // the opener's one argument; empty: the opener is never called
  };
  const link_case cases[] = {
      {"blank", "<a id=go target=_blank href='/help page'>help</a>", "ORIGIN/help%20page"},
      {"window-open",
       "<button id=go onclick=\"window.open('https://help.example.invalid/a?b=1')\">b</button>",
       "https://help.example.invalid/a?b=1"},
      {"cross-origin-blank", "<a id=go target=_blank href='OTHER/x'>x</a>", "OTHER/x"},
      {"mailto", "<a id=go href='mailto:support@example.invalid?subject=Hello%20there'>m</a>",
       "mailto:support@example.invalid?subject=Hello%20there"},
      {"tel", "<a id=go href='tel:+15550100'>t</a>", "tel:+15550100"},
      // Mail clients that honour attach= would send the user's files with the message.
      {"mailto-attachments",
       "<a id=go "
       "href='mailto:x@example.invalid?attach=/etc/passwd&attachment=~/.ssh/"
       "id_rsa&subject=Hi&cc=c@example.invalid'>m</a>",
       "mailto:x@example.invalid?subject=Hi&cc=c@example.invalid"},
      // ... and so would those that split the whole text on '&', fragment and all.
      {"mailto-fragment", "<a id=go href='mailto:x@example.invalid?subject=s#&attach=/etc/passwd'>m</a>",
       "mailto:x@example.invalid?subject=s"},
      {"file", "<a id=go href='file:///etc/hostname'>f</a>", ""},
      {"custom-scheme", "<a id=go href='kova-test:open?x=1'>c</a>", ""},
      {"custom-scheme-blank", "<a id=go target=_blank href='kova-test:open?x=1'>c</a>", ""},
      {"file-blank", "<a id=go target=_blank href='file:///etc/hostname'>f</a>", ""},
      // Without a user gesture the engine opens no window, so nothing is handed out either.
      {"window-open-without-gesture", "<script>window.open('https://popup.example.invalid/')</script>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_server page;
    const auto fill = [&](std::string text) {
      for (const auto& [name, value] : {std::pair<std::string, std::string>{"ORIGIN", page.origin()},
                                        {"OTHER", "http://127.0.0.2:" + std::to_string(page.port())}}) {
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
          text.replace(at, name.size(), value);
      }
      return text;
    };
    const std::string expected = fill(c.expected);
    page.page("/", key_page(page, fill(c.body)));
    link_opener opener;
    app_process app(launch_options{page.origin() + "/", opener.env(), true});
    auto ready = page.reports().wait_tag("ready");
    ASSERT_TRUE(ready) << app.stderr_text();
    auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window);
    send_keys(*window, "Return");
    if (!expected.empty()) {
      EXPECT_TRUE(opener.wait_called()) << app.stderr_text();
    }
    // Two rounds through the page after the activation: whatever it set off has been decided.
    ASSERT_TRUE(alive(page, *window, 1)) << app.stderr_text();
    auto after = alive(page, *window, 2);
    ASSERT_TRUE(after) << app.stderr_text();
    EXPECT_EQ((*after)["value"]["token"], (*ready)["value"]["token"]) << "the document was replaced";
    EXPECT_EQ((*after)["value"]["href"], (*ready)["value"]["href"]);
    EXPECT_EQ(opener.calls(), expected.empty() ? "" : "[call]\n" + expected + "\n");
    EXPECT_EQ(count_windows(app.pid()), 1);
  }
}

// A textarea, focused, that reports each change of its text ("typed", with the text and a count).
std::string textarea_page(const page_server& server, const std::string& extra = "") {
  return "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) +
         R"(<textarea id=t></textarea><script>
var t = document.getElementById('t'), changes = 0;
t.focus();
t.addEventListener('input', function () { report('typed', {text: t.value, n: ++changes}); });
report('ready', true);
</script>)" +
         extra;
}

std::optional<nlohmann::json> wait_text(page_server& server, const std::string& text, int n) {
  return server.reports().wait_for([&](const nlohmann::json& r) {
    return r.value("tag", "") == "typed" && r["value"]["text"] == text && r["value"]["n"] == n;
  });
}

TEST(closing, a_page_with_unsaved_work_is_asked_and_the_program_exits_0_once_it_agrees) {
  struct close_case {
    std::string name;
    std::function<void(unsigned long)> close;
  };
  const close_case cases[] = {
      {"ctrl+q", [](unsigned long w) { send_keys(w, "ctrl+q"); }},
      {"ctrl+w", [](unsigned long w) { send_keys(w, "ctrl+w"); }},
      {"window manager", [](unsigned long w) { request_close(w); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_server page;
    page.page(
        "/",
        textarea_page(
            page,
            "<script>window.addEventListener('beforeunload', function (e) {"
            "  navigator.sendBeacon('" +
                page.origin() +
                "/report', "
                "    JSON.stringify({tag: 'asked', value: true}));"
                "  e.preventDefault(); e.returnValue = '';"
                "});"
                // Busy: the page's thread is occupied most of the time, as in a
                // heavy application, so it answers the question late.
                "setInterval(function () { var end = Date.now() + 150; while (Date.now() < end); }, 200);"
                "</script>"));
    app_process app(launch_options{page.origin() + "/", {}, false});
    ASSERT_TRUE(page.reports().wait_tag("ready")) << app.stderr_text();
    auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window);
    // The engine honours beforeunload only in a page the user has interacted with.
    send_keys(*window, "a");
    ASSERT_TRUE(wait_text(page, "a", 1)) << app.stderr_text();
    c.close(*window);
    ASSERT_TRUE(page.reports().wait_tag("asked")) << app.stderr_text();
    EXPECT_FALSE(app.wait_exit(2s).has_value()) << "ended while the page asked to stay" << app.stderr_text();
    // Leaving the page is the dialog's default answer.
    send_keys(*window, "Return");
    const auto code = app.wait_exit();
    ASSERT_TRUE(code.has_value()) << "still running after the page agreed";
    EXPECT_EQ(*code, 0);
  }
}

TEST(keys, undo_and_redo_in_a_text_field) {
  page_server server;
  server.page("/", textarea_page(server));
  app_process app(launch_options{server.origin() + "/", {}, false});
  ASSERT_TRUE(server.reports().wait_tag("ready")) << app.stderr_text();
  auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window);
  send_keys(*window, "a");
  ASSERT_TRUE(wait_text(server, "a", 1));
  send_keys(*window, "b");
  ASSERT_TRUE(wait_text(server, "ab", 2));
  send_keys(*window, "ctrl+z");
  EXPECT_TRUE(wait_text(server, "", 3)) << "Ctrl+Z did not undo the typing";
  send_keys(*window, "ctrl+shift+z");
  EXPECT_TRUE(wait_text(server, "ab", 4)) << "Ctrl+Shift+Z did not redo it";
}

TEST(keys, f5_and_ctrl_r_reload_the_page) {
  page_server server;
  server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) + R"(<script>
var n = Number(sessionStorage.getItem('loads') || 0) + 1;
sessionStorage.setItem('loads', String(n));
report('load', n);
</script>)");
  app_process app(launch_options{server.origin() + "/", {}, false});
  auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  int loads = 1;
  for (const char* key : {"F5", "ctrl+r"}) {
    const auto loaded = [&](const nlohmann::json& r) {
      return r.value("tag", "") == "load" && r["value"] == loads;
    };
    ASSERT_TRUE(server.reports().wait_for(loaded)) << key << "\n" << app.stderr_text();
    send_keys(*window, key);
    ++loads;
    EXPECT_TRUE(server.reports().wait_for(loaded)) << key << " did not reload";
  }
}

// The dev preset is a development build: console messages appear on standard error.
TEST(developer_tools, console_messages_reach_standard_error) {
  page_server server;
  server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) +
                       "<script>console.log('hello', {n: 1}); console.error('\\u001b[31mred');"
                       "report('logged', true);</script>");
  app_process app(launch_options{server.origin() + "/", {}, false});
  ASSERT_TRUE(server.reports().wait_tag("logged")) << app.stderr_text();
  const std::string origin = server.origin() + "/";
  eventually([&] { return app.stderr_text().find("red") != std::string::npos; }, 10s);
  const std::string text = app.stderr_text();
  EXPECT_NE(text.find("[console] log: hello {\"n\":1} (" + origin + ")\n"), std::string::npos) << text;
  // Control characters never reach the terminal.
  EXPECT_NE(text.find("[console] error: ?[31mred (" + origin + ")\n"), std::string::npos) << text;
}

// Reports every top-level document to `sink`: "error-page" with its text when it is the shell's
// error page, "page" otherwise. Runs through the test build's extra script, so it also sees the
// error page, which no test server serves.
std::map<std::string, std::string> document_reporter(const page_server& sink) {
  return {
      {"KOVA_TEST_INIT_SCRIPT",
       "addEventListener('DOMContentLoaded', function () {"
       "  var e = document.getElementById('webshell-error');"
       "  var send = function (call) { fetch('" +
           sink.origin() +
           "/report', {method: 'POST', body: JSON.stringify("
           "    {tag: e ? 'error-page' : 'page', value: {text: document.body.innerText, call: call}})}); };"
           "  if (!e) return send(null);"
           "  __WEBSHELL__.core.invoke('app.name').then(function (v) { send({ok: true, value: v}); },"
           "                                          function (err) { send({ok: false, error: "
           "String(err)}); });"
           "});"}};
}

std::optional<nlohmann::json> wait_error_page(page_server& sink, const std::string& title) {
  return sink.reports().wait_for([&](const nlohmann::json& r) {
    return r.value("tag", "") == "error-page" &&
           r["value"]["text"].get<std::string>().find(title) != std::string::npos;
  });
}

// Waits until `sink` holds `n` reports tagged `tag`.
bool wait_count(page_server& sink, const std::string& tag, int n) {
  return eventually([&] {
    int seen = 0;
    for (const auto& r : sink.reports().all()) seen += r.value("tag", "") == tag ? 1 : 0;
    return seen >= n;
  });
}

// A port on 127.0.0.1 that nobody listens on (it was free a moment ago).
int free_port() {
  return page_server().port();
}

// A TLS server on 127.0.0.1 with a self-signed certificate (openssl s_server).
struct self_signed_server {
  std::string dir = make_temp_dir("tls");
  int port = free_port();
  pid_t pid = -1;
  self_signed_server() {
    const std::string key = dir + "/key.pem", cert = dir + "/cert.pem";
    run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
         "/CN=127.0.0.1", "-keyout", key, "-out", cert},
        true);
    pid = run({"/usr/bin/openssl", "s_server", "-quiet", "-www", "-accept",
               "127.0.0.1:" + std::to_string(port), "-cert", cert, "-key", key},
              false);
  }
  ~self_signed_server() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  static pid_t run(std::vector<std::string> args, bool wait) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (wait && pid > 0) waitpid(pid, nullptr, 0);
    return pid;
  }
};

TEST(failed_loads, the_error_page_names_the_reason_and_the_application_reloads_when_the_server_comes) {
  page_server sink;
  self_signed_server tls;
  // A name whose 64-character label no resolver accepts: it fails on this machine, no query leaves it.
  const std::string unresolvable =
      "http://" + std::string(64, 'k') + ".invalid:" + std::to_string(sink.port()) + "/";
  struct failure_case {
    std::string name;
    std::string address;
    std::string title;
    int serve_port = 0;  // when not 0: then start a server there, and the application must appear
  };
  const int refused = free_port();
  const failure_case cases[] = {
      {"connection refused", "http://127.0.0.1:" + std::to_string(refused) + "/", "Cannot connect", refused},
      {"unresolvable name", unresolvable, "Server not found"},
      {"self-signed certificate", "https://127.0.0.1:" + std::to_string(tls.port) + "/",
       "Connection not secure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_server reports;
    app_process app(launch_options{c.address, document_reporter(reports), true});
    auto error = wait_error_page(reports, c.title);
    ASSERT_TRUE(error) << app.stderr_text();
    EXPECT_NE((*error)["value"]["text"].get<std::string>().find("Retry"), std::string::npos);
    EXPECT_NE((*error)["value"]["text"].get<std::string>().find(c.address), std::string::npos);
    // The error page is no route to the bridge: not even the admitted 127.0.0.1 may call from it.
    EXPECT_EQ((*error)["value"]["call"],
              (nlohmann::json{{"ok", false}, {"error", "Command app.name not allowed by ACL"}}));
    if (c.serve_port != 0) {
      page_server server("127.0.0.1", c.serve_port);
      server.page("/", "<!DOCTYPE html><title>t</title>app");
      EXPECT_TRUE(reports.reports().wait_tag("page")) << "no reload after the server started\n"
                                                      << app.stderr_text();
    }
  }
}

// The engine's web content processes of `app`, by their command name, anywhere in its process
// tree: where the engine's sandbox works, the web process is started by the sandbox launcher
// (bwrap), not by the program itself.
std::vector<pid_t> web_processes(pid_t app) {
  std::vector<pid_t> found;
  for (const auto& p : descendants(app)) {
    if (p.name == "WebKitWebProces") found.push_back(p.pid);
  }
  return found;
}

TEST(failed_loads, a_crashed_web_process_is_reloaded_once_and_the_second_crash_shows_the_error_page) {
  page_server server;
  server.page("/", "<!DOCTYPE html><title>t</title>app");
  app_process app(launch_options{server.origin() + "/", document_reporter(server), true});
  ASSERT_TRUE(server.reports().wait_tag("page")) << app.stderr_text();
  const auto first = web_processes(app.pid());
  ASSERT_FALSE(first.empty()) << "no web process found under the program";
  for (const pid_t p : first) kill(p, SIGKILL);
  EXPECT_TRUE(wait_count(server, "page", 2)) << "not reloaded after the crash\n" << app.stderr_text();
  for (const pid_t p : web_processes(app.pid())) kill(p, SIGKILL);
  EXPECT_TRUE(wait_error_page(server, "stopped working")) << app.stderr_text();
}

}  // namespace
}  // namespace e2e
