// The program starts, shows the application URL in the window `main`, and stops.
#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

// A page that reports once it has loaded, with the address the web view shows.
std::string loaded_page(const page_server& server) {
  // The report script comes first because the second script calls report(). The tests below wait
  // for the tag "loaded" and do not read the address sent with it.
  return "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) +
         "<script>report('loaded', location.href);</script>";
}

// Members are destroyed in reverse order, so app goes before server and the program never outlives
// the page server it loads from. The unique_ptrs keep both objects at one address when the struct
// is returned.
struct started {
  std::unique_ptr<page_server> server;
  std::unique_ptr<app_process> app;
  unsigned long window = 0;
};

started start_on(const std::string& path) {
  started s;
  s.server = std::make_unique<page_server>();
  // The page is registered before the program is started, so its first request already finds it.
  s.server->page(path, loaded_page(*s.server));
  s.app = std::make_unique<app_process>(launch_options{s.server->origin() + path, {}, false});
  auto w = find_window(s.app->pid(), "KOVA");
  // A window that was not found leaves 0 here. The callers check for it, since a fatal ASSERT
  // cannot be used in a function that returns a value.
  if (w) s.window = *w;
  return s;
}

TEST(spine, opens_the_application_url_in_one_window_titled_kova) {
  auto s = start_on("/");
  ASSERT_NE(s.window, 0u) << s.app->stderr_text();
  ASSERT_TRUE(s.server->reports().wait_tag("loaded")) << s.app->stderr_text();
  // The diagnostic line shows the resolved text (no trailing slash); it is the only line.
  EXPECT_EQ(s.app->stderr_text().find("[KOVA desktop] opening " + s.server->origin() + "\n"), 0u)
      << s.app->stderr_text();
  const auto g = window_geometry(s.window);
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 860);
  EXPECT_EQ(window_title(s.window), "KOVA");
  EXPECT_EQ(count_windows(s.app->pid()), 1);
}

TEST(spine, web_view_gets_the_parsed_and_serialized_url) {
  struct url_case {
    std::string env;      // with {} for the origin's port
    std::string request;  // what reaches the server
    std::string line;     // what the diagnostic line shows
  };
  page_server server;
  const std::string port = std::to_string(server.port());
  server.page("/app", loaded_page(server));
  server.page("/a/c/d", loaded_page(server));
  // The request shows the parsed URL, while the diagnostic line keeps the text as given, less a
  // trailing slash. In the second case "b/.." cancels out and both "." and its escaped form "%2e"
  // drop out, so /a/b/../c/./%2e/d is requested as /a/c/d.
  const url_case cases[] = {
      {"HTTP://LOCALHOST:" + port + "/app/", "/app", "HTTP://LOCALHOST:" + port + "/app"},
      {"http://127.0.0.1:" + port + "/a/b/../c/./%2e/d", "/a/c/d",
       "http://127.0.0.1:" + port + "/a/b/../c/./%2e/d"},
  };
  for (const auto& c : cases) {
    app_process app(launch_options{c.env, {}, false});
    EXPECT_TRUE(server.wait_for_request(c.request)) << c.env << "\n" << app.stderr_text();
    EXPECT_TRUE(server.reports().wait_tag("loaded")) << c.env;
    EXPECT_NE(app.stderr_text().find("[KOVA desktop] opening " + c.line + "\n"), std::string::npos)
        << app.stderr_text();
  }
}

TEST(spine, bad_application_urls_end_start_up_with_the_message_and_no_window) {
  struct bad_case {
    std::string env;
    std::string message;
  };
  // The first text has no scheme, so it counts as relative; the second has a port above 65535. The
  // third loses its trailing slash and becomes empty, which is why its message has nothing between
  // "url" and the colon.
  const bad_case cases[] = {
      {"127.0.0.1:8080",
       "Failed to setup app: error encountered during setup hook: bad desktop url 127.0.0.1:8080: relative "
       "URL "
       "without a base\n"},
      {"http://localhost:70000",
       "Failed to setup app: error encountered during setup hook: bad desktop url http://localhost:70000: "
       "invalid "
       "port number\n"},
      {"/",
       "Failed to setup app: error encountered during setup hook: bad desktop url : relative URL without a "
       "base\n"},
  };
  for (const auto& c : cases) {
    app_process app(launch_options{c.env, {}, false});
    const auto code = app.wait_exit();
    ASSERT_TRUE(code.has_value()) << c.env;
    // Any nonzero status will do; the exact comparison of the error output is what tells the cases
    // apart.
    EXPECT_NE(*code, 0) << c.env;
    // Nothing else: no diagnostic line comes before the fatal message.
    EXPECT_EQ(app.stderr_text(), c.message);
  }
}

// Unlike the URLs above, this one gets as far as the diagnostic line, so the refusal comes after
// parsing. Both lines must appear, in this order.
TEST(spine, a_data_url_parses_but_window_creation_refuses_it) {
  app_process app(launch_options{"data:text/html,hello", {}, false});
  const auto code = app.wait_exit();
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_EQ(app.stderr_text(),
            "[KOVA desktop] opening data:text/html,hello\n"
            "Failed to setup app: error encountered during setup hook: refusing to open a data: URL in "
            "window main\n");
}

// The window manager's close (WM_DELETE_WINDOW), Quit (Ctrl+Q) and Close Window (Ctrl+W).
TEST(spine, closing_the_window_or_quitting_exits_with_0) {
  struct close_case {
    std::string name;
    std::function<void(unsigned long)> close;
  };
  const close_case cases[] = {
      {"WM_DELETE_WINDOW", [](unsigned long w) { request_close(w); }},
      {"Ctrl+Q", [](unsigned long w) { send_keys(w, "ctrl+q"); }},
      {"Ctrl+W", [](unsigned long w) { send_keys(w, "ctrl+w"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case ends its program, so each one starts a new server and program.
    auto s = start_on("/");
    ASSERT_NE(s.window, 0u) << s.app->stderr_text();
    // Closing only after the page has loaded makes this the end of a running program, not an
    // interrupted start.
    ASSERT_TRUE(s.server->reports().wait_tag("loaded"));
    c.close(s.window);
    const auto code = s.app->wait_exit();
    ASSERT_TRUE(code.has_value()) << "still running after " << c.name;
    EXPECT_EQ(*code, 0);
  }
}

}  // namespace
}  // namespace e2e
