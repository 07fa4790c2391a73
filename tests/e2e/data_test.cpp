// Website data in the real program: cookies (also HttpOnly ones set by the server) and storage
// survive a restart, live in directories named by the application identifier, are found when the
// program starts through a link of another name, and an earlier version's directories named after
// the executable are moved over once. The window class is the identifier too.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_identifier = "app.kova.desktop";

// "/" reports what the page finds (script cookies, the Cookie header the server received,
// localStorage) as "found", then stores a script cookie and a localStorage item and reports
// "stored". The server sets an HttpOnly session cookie on every answer that came without one.
void serve_state_page(page_server& server) {
  const std::string report = report_script(server.origin());
  server.http().Get("/", [report](const httplib::Request& req, httplib::Response& res) {
    const std::string cookie_header = req.get_header_value("Cookie");
    if (cookie_header.find("sid=") == std::string::npos) {
      res.set_header("Set-Cookie", "sid=s3cret; Max-Age=86400; Path=/; HttpOnly");
    }
    res.set_content("<!DOCTYPE html><title>t</title>" + report +
                        "<script>report('found', {script: document.cookie, server: " +
                        nlohmann::json(cookie_header).dump() +
                        R"(, stored: localStorage.getItem('k')}).then(function () {
  localStorage.setItem('k', 'kept');
  document.cookie = 'js=1; Max-Age=86400; Path=/';
  report('stored', document.cookie);
});
</script>)",
                    "text/html; charset=utf-8");
  });
}

struct found_state {
  std::string script;
  std::string server;
  nlohmann::json stored;
};

// Starts the program on `home`, waits for its "found" and "stored" reports, and quits it with
// Ctrl+Q. Each run has a server of its own on the same port (`port`, chosen by the first run):
// storage belongs to an origin, port included.
found_state run_once(const std::string& home, int& port, const std::string& program = "",
                     const std::string& argv0 = "") {
  page_server server("127.0.0.1", port);
  port = server.port();
  serve_state_page(server);
  launch_options options{server.origin() + "/", {}, false};
  options.home = home;
  options.program = program;
  options.argv0 = argv0;
  app_process app(options);
  auto found = server.reports().wait_tag("found");
  EXPECT_TRUE(found) << app.stderr_text();
  EXPECT_TRUE(server.reports().wait_tag("stored")) << app.stderr_text();
  auto window = find_window(app.pid(), "KOVA");
  EXPECT_TRUE(window);
  if (window) {
    EXPECT_EQ(window_class(*window), std::make_pair(std::string(k_identifier), std::string(k_identifier)))
        << "the window class does not match the desktop entry";
    send_keys(*window, "ctrl+q");
  }
  const auto code = app.wait_exit();
  EXPECT_EQ(code, std::optional<int>(0)) << app.stderr_text();
  if (!found) return {};
  const auto& v = (*found)["value"];
  return {v.value("script", ""), v.value("server", ""), v["stored"]};
}

struct private_home {
  std::string path = make_temp_dir("data-home");
  ~private_home() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  [[nodiscard]] std::string data(const std::string& name) const { return path + "/.local/share/" + name; }
  [[nodiscard]] std::string cache(const std::string& name) const { return path + "/.cache/" + name; }
};

TEST(website_data, cookies_and_storage_survive_a_restart_and_a_start_through_a_link_of_another_name) {
  private_home home;
  const std::string executable = fs::path(program_path(false)).filename();
  int port = 0;

  const found_state first = run_once(home.path, port);
  EXPECT_EQ(first.script, "");
  EXPECT_EQ(first.server, "");
  EXPECT_TRUE(first.stored.is_null());

  // Everything under the identifier; nothing under the executable's name.
  EXPECT_TRUE(fs::is_regular_file(home.data(k_identifier) + "/cookies.sqlite"));
  EXPECT_TRUE(fs::is_directory(home.data(k_identifier) + "/storage"));
  EXPECT_TRUE(fs::is_directory(home.cache(k_identifier)));
  EXPECT_FALSE(fs::exists(home.data(executable)));
  EXPECT_FALSE(fs::exists(home.cache(executable)));

  const found_state second = run_once(home.path, port);
  EXPECT_NE(second.server.find("sid=s3cret"), std::string::npos)
      << "the HttpOnly cookie was lost: " << second.server;
  EXPECT_NE(second.server.find("js=1"), std::string::npos) << "the script cookie was lost: " << second.server;
  EXPECT_EQ(second.script, "js=1") << "an HttpOnly cookie is visible to script";
  EXPECT_EQ(second.stored, "kept");

  // The same program through a symbolic link named otherwise finds the same data.
  const std::string link = home.path + "/kova-link";
  fs::create_symlink(program_path(false), link);
  const found_state third = run_once(home.path, port, link);
  EXPECT_NE(third.server.find("sid=s3cret"), std::string::npos) << third.server;
  EXPECT_NE(third.server.find("js=1"), std::string::npos) << third.server;
  EXPECT_EQ(third.stored, "kept");
  EXPECT_FALSE(fs::exists(home.data("kova-link")));
  EXPECT_FALSE(fs::exists(home.cache("kova-link")));
}

TEST(website_data, an_earlier_versions_directories_named_after_the_executable_are_moved_once) {
  private_home home;
  const std::string executable = fs::path(program_path(false)).filename();
  int port = 0;
  ASSERT_EQ(run_once(home.path, port).stored, nullptr);

  // An earlier version kept its data where the engine's default session puts it: the same layout
  // below directories named after the executable (and no cookie file, which does no harm here).
  fs::rename(home.data(k_identifier), home.data(executable));
  fs::rename(home.cache(k_identifier), home.cache(executable));

  EXPECT_EQ(run_once(home.path, port).stored, "kept") << "the earlier version's localStorage was not found";
  EXPECT_TRUE(fs::is_directory(home.data(k_identifier)));
  EXPECT_TRUE(fs::is_directory(home.cache(k_identifier)));
  EXPECT_FALSE(fs::exists(home.data(executable)));
  EXPECT_FALSE(fs::exists(home.cache(executable)));

  // Once only: a directory of the old name that turns up later (an old version started again) is
  // neither moved nor deleted, and the data under the identifier stays in use.
  fs::create_directories(home.data(executable));
  std::ofstream(home.data(executable) + "/marker") << "old";
  EXPECT_EQ(run_once(home.path, port).stored, "kept");
  EXPECT_EQ(read_file(home.data(executable) + "/marker"), "old");
  EXPECT_FALSE(fs::exists(home.data(k_identifier) + "/marker"));
}

// Whatever the engine writes of the user's session (cookies, storage, cache) is for the user alone,
// from the first start, whatever the user's umask: directories 0700, files 0600, and what an
// earlier start left more open is tightened. Before, the data directory was 0755 and cookies.sqlite
// 0644, and another user of the machine could read the session cookie.
TEST(website_data, the_users_session_is_readable_by_the_user_alone) {
  private_home home;
  int port = 0;
  ASSERT_EQ(run_once(home.path, port).stored, nullptr);
  // What an earlier version left open, and a file outside that a link inside points to.
  std::ofstream(home.path + "/outside") << "not the shell's";
  fs::permissions(home.path + "/outside", fs::perms(0644));
  fs::create_symlink(home.path + "/outside", home.data(k_identifier) + "/link");
  fs::permissions(home.data(k_identifier), fs::perms(0755));
  fs::permissions(home.data(k_identifier) + "/cookies.sqlite", fs::perms(0644));
  ASSERT_EQ(run_once(home.path, port).stored, "kept");

  std::vector<std::string> open;
  std::size_t files = 0;
  for (const auto& top : {home.data(k_identifier), home.cache(k_identifier)}) {
    const auto mode = fs::symlink_status(top).permissions() & fs::perms::all;
    if (mode != fs::perms(0700)) open.push_back(top);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      const auto st = entry.symlink_status();
      if (fs::is_symlink(st)) continue;
      const auto perms = st.permissions() & fs::perms::all;
      if (fs::is_directory(st) ? perms != fs::perms(0700) : perms != fs::perms(0600)) {
        open.push_back(entry.path().string());
      }
      files += fs::is_regular_file(st) ? 1 : 0;
    }
  }
  EXPECT_GT(files, 2u) << "the engine wrote nothing to look at";
  EXPECT_EQ(open, std::vector<std::string>{}) << "readable by others";
  EXPECT_EQ(fs::status(home.path + "/outside").permissions() & fs::perms::all, fs::perms(0644))
      << "a link's target was changed";
}

// An earlier version's data is taken over only from the exact name it used, and only when the
// engine's data is there: never from a name taken from how the program was started. Before, a
// start through a link named `kova` moved ~/.local/share/kova, and `exec -a Documents` moved
// ~/.local/share/Documents.
TEST(website_data, nothing_is_taken_from_directories_named_like_the_way_the_program_was_started) {
  struct start_case {
    const char* name;  // the link's name, or the name the program is started by
    bool link;
  };
  const start_case cases[] = {{"kova", true}, {"Documents", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    private_home home;
    for (const auto& dir : {home.data(c.name), home.cache(c.name)}) {
      fs::create_directories(dir + "/storage");
      std::ofstream(dir + "/notes.txt") << "mine";
    }
    int port = 0;
    found_state found;
    if (c.link) {
      const std::string link = home.path + "/" + c.name;
      fs::create_symlink(program_path(false), link);
      found = run_once(home.path, port, link);
    } else {
      found = run_once(home.path, port, "", c.name);
    }
    EXPECT_EQ(found.stored, nullptr) << "data was taken from ~/.local/share/" << c.name;
    for (const auto& dir : {home.data(c.name), home.cache(c.name)}) {
      EXPECT_EQ(read_file(dir + "/notes.txt"), "mine") << dir;
    }
    EXPECT_FALSE(fs::exists(home.data(k_identifier) + "/notes.txt"));
  }
}

// What a page writes just before the program ends is kept, also when whatever is left of the
// program is killed the moment it has exited (the harness does that, as a session's end or a
// supervisor would): the program ends after the engine has written it. What a page saves as it is
// left (pagehide) is kept too: a large write, which takes the engine a while to pass on, followed
// by a small one, while the page is on its way to the next page, which the server has not answered
// yet. Each start reports what the previous one left, writes anew, and is ended at once,
// alternately by Ctrl+Q and by SIGTERM.
TEST(website_data, what_a_page_writes_just_before_the_program_ends_is_kept) {
  private_home home;
  std::atomic<int> next_asked{-1};    // the round whose page asked for the next page
  std::atomic<bool> finished{false};  // both outlive the server's threads
  page_server server;
  const std::string report = report_script(server.origin());
  server.http().Get("/", [report](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!DOCTYPE html><title>t</title>" + report + R"(<script>
const round = new URLSearchParams(location.search).get('round');
const bulk = localStorage.getItem('bulk') || '';
const stored = report('found', {round: round, written: localStorage.getItem('written'),
                                left: localStorage.getItem('left'), bulk: bulk.slice(0, bulk.indexOf('x'))}).then(function () {
  localStorage.setItem('written', 'written-' + round);
  addEventListener('pagehide', function () {
    localStorage.setItem('bulk', round + 'x'.repeat(1 << 20));
    localStorage.setItem('left', 'left-' + round);
  });
  return report('stored', {round: round});
});
const loaded = new Promise(function (resolve) { addEventListener('load', resolve); });
Promise.all([stored, loaded]).then(function () { location.href = '/next?round=' + round; });
</script>)",
                    "text/html; charset=utf-8");
  });
  // The next page is answered late (in 3 s, or when the test ends).
  server.http().Get("/next", [&](const httplib::Request& req, httplib::Response& res) {
    next_asked = std::stoi(req.get_param_value("round"));
    for (int i = 0; i < 60 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    res.status = 404;
  });
  struct finish_next_pages {
    std::atomic<bool>& finished;
    ~finish_next_pages() { finished = true; }
  } finish_at_end{finished};

  constexpr int k_rounds = 8;
  for (int round = 0; round <= k_rounds; ++round) {
    const bool by_key = round % 2 == 0;
    SCOPED_TRACE("start " + std::to_string(round));
    launch_options options{server.origin() + "/?round=" + std::to_string(round), {}, false};
    options.home = home.path;
    app_process app(options);
    // Reports of this start only: each names its round.
    const std::string this_round = std::to_string(round);
    auto reported = [&](const char* tag) {
      return server.reports().wait_for([&](const nlohmann::json& r) {
        const auto value = r.value("value", nlohmann::json::object());
        return r.value("tag", "") == tag && value.is_object() && value.value("round", "") == this_round;
      });
    };
    auto found = reported("found");
    ASSERT_TRUE(found) << app.stderr_text();
    if (round > 0) {
      const std::string previous = std::to_string(round - 1);
      const char* how = by_key ? "SIGTERM" : "Ctrl+Q";  // how the previous start ended
      EXPECT_EQ((*found)["value"]["written"], "written-" + previous) << "lost after " << how;
      EXPECT_EQ((*found)["value"]["bulk"], previous) << "pagehide's large write lost after " << how;
      EXPECT_EQ((*found)["value"]["left"], "left-" + previous) << "pagehide's write lost after " << how;
    }
    if (round == k_rounds) break;
    ASSERT_TRUE(reported("stored")) << app.stderr_text();
    ASSERT_TRUE(eventually([&] { return next_asked == round; })) << app.stderr_text();
    if (by_key) {
      auto window = find_window(app.pid(), "KOVA");
      ASSERT_TRUE(window);
      send_keys(*window, "ctrl+q");
    } else {
      kill(app.pid(), SIGTERM);
    }
    EXPECT_EQ(app.wait_exit(), std::optional<int>(0)) << app.stderr_text();
  }
}

}  // namespace
}  // namespace e2e
