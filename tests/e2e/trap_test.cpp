// No page can take the window away from the user: a refused page's flood of keyed calls costs next
// to nothing, save dialogs and the page's own dialogs are bounded and never keep the user from
// quitting, one click hands one address to the desktop, and the way out always runs to its end,
// also after the engine's network process died, leaving nothing of the program behind.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// The resident memory of process `pid` in MiB, from /proc.
long resident_mib(pid_t pid) {
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("VmRSS:");
  if (at == std::string::npos) return -1;
  return std::stol(status.substr(at + 6)) / 1024;
}

// The engine's processes in the program's process group (the harness starts it as a group
// leader), also after the program itself has ended.
std::vector<std::string> engine_left(pid_t group) {
  std::vector<std::string> left;
  for (const auto& p : processes()) {
    if (p.group == group && p.state != 'Z' && p.name.rfind("WebKit", 0) == 0) left.push_back(p.name);
  }
  return left;
}

// How long after `from` the program ended, and with what; nothing when it did not within 20 s.
struct ended {
  std::optional<int> code;
  double seconds = 0;
};
ended wait_end(app_process& app, clock_type::time_point from) {
  ended e;
  e.code = app.wait_exit(std::chrono::seconds(20));
  e.seconds = std::chrono::duration<double>(clock_type::now() - from).count();
  return e;
}

// A page on a refused origin holds the real per-launch key in its copy of the interface, so its
// messages pass the key check. Each of its calls carries 15 MiB; four loops keep calling. Before,
// the shell converted and parsed every call on the main thread before refusing it: the window
// stopped answering, Ctrl+Q did nothing for over a minute and the program grew by about 145 MB/s.
TEST(traps, a_refused_pages_keyed_flood_costs_next_to_nothing_and_quitting_works) {
  page_server refused("127.0.0.2");
  refused.page("/", "<!DOCTYPE html><title>t</title>" + report_script(refused.origin()) + R"(<script>
const big = 'x'.repeat(15 * 1024 * 1024);
let answered = 0, last = '';
async function loop() {
  for (;;) {
    try { await __WEBSHELL__.core.invoke('app.name', {s: big}); } catch (e) { last = String(e); }
    ++answered;
  }
}
for (let i = 0; i < 4; ++i) loop();
setInterval(function () { report('progress', {answered: answered, last: last}); }, 500);
</script>)");
  app_process app(launch_options{refused.origin() + "/", {}, true});
  const auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  // The refusals come back, with the command's name, while the flood goes on.
  const auto progress = refused.reports().wait_for([](const nlohmann::json& r) {
    return r.value("tag", "") == "progress" && r["value"]["answered"].get<int>() >= 8;
  });
  ASSERT_TRUE(progress) << app.stderr_text();
  EXPECT_EQ((*progress)["value"]["last"], "Command app.name not allowed by ACL");
  std::this_thread::sleep_for(std::chrono::seconds(8));
  // A sanitizer's allocator keeps what is freed in quarantine (and its shadow memory is resident),
  // so the bound holds for the program as shipped.
  const long rss = resident_mib(app.pid());
  if (!k_sanitized) {
    EXPECT_LT(rss, 500) << "MiB resident in the program after 8 s of flood";
  }

  const auto asked = clock_type::now();
  send_keys(*window, "ctrl+q");
  const ended e = wait_end(app, asked);
  ASSERT_TRUE(e.code) << "Ctrl+Q did nothing during the flood";
  EXPECT_EQ(*e.code, 0);
  EXPECT_LT(e.seconds, 8.0);
  EXPECT_EQ(engine_left(app.pid()), std::vector<std::string>{});
}

// An admitted page floods the bridge as the refused one above does: four loops of 15 MiB calls,
// each of which the policy admits. The flood is bounded before anything is parsed (the interface
// refuses calls beyond the budget without posting them, the native side again before it reads
// them), so the program stays small and every way out ends it at once. Before, the close button,
// Ctrl+W and Ctrl+Q did nothing for 40 s, SIGTERM took 15 to 56 s and the program grew by about
// 0.4 GB/s.
TEST(traps, an_admitted_pages_flood_is_bounded_and_quitting_works) {
  enum class way { sigterm, ctrl_q, window_manager };
  const std::pair<const char*, way> ways[] = {{"SIGTERM", way::sigterm},
                                              {"Ctrl+Q", way::ctrl_q},
                                              {"the window manager's close", way::window_manager}};
  for (const auto& [name, how] : ways) {
    SCOPED_TRACE(name);
    page_server server;
    server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) + R"(<script>
const big = 'x'.repeat(15 * 1024 * 1024);
let answered = 0, done = 0, last = '';
async function loop() {
  for (;;) {
    try { await __WEBSHELL__.core.invoke('app.name', {s: big}); ++done; } catch (e) { last = String(e); }
    ++answered;
  }
}
for (let i = 0; i < 4; ++i) loop();
setInterval(function () { report('progress', {answered: answered, done: done, last: last}); }, 500);
</script>)");
    app_process app(launch_options{server.origin() + "/", {}, true});
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window) << app.stderr_text();
    const auto progress = server.reports().wait_for([](const nlohmann::json& r) {
      return r.value("tag", "") == "progress" && r["value"]["done"].get<int>() >= 2;
    });
    ASSERT_TRUE(progress) << app.stderr_text();
    // The most the program held while the flood went on for 8 s.
    long most = 0;
    const auto until = clock_type::now() + std::chrono::seconds(8);
    while (clock_type::now() < until) {
      most = std::max(most, resident_mib(app.pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    nlohmann::json last;
    for (const auto& r : server.reports().all()) {
      if (r.value("tag", "") == "progress") last = r["value"];
    }
    std::cout << name << ": at most " << most << " MiB resident; the page's calls: " << last.dump() << "\n";
    if (!k_sanitized) {
      EXPECT_LT(most, 1536) << "MiB resident in the program during the flood";
    }

    const auto asked = clock_type::now();
    switch (how) {
      case way::sigterm:
        kill(app.pid(), SIGTERM);
        break;
      case way::ctrl_q:
        send_keys(*window, "ctrl+q");
        break;
      case way::window_manager:
        request_close(*window);
        break;
    }
    const ended e = wait_end(app, asked);
    ASSERT_TRUE(e.code) << "the program did not end during the flood";
    std::cout << name << ": ended after " << e.seconds << " s\n";
    EXPECT_EQ(*e.code, 0);
    EXPECT_LT(e.seconds, 3.0);
    EXPECT_EQ(engine_left(app.pid()), std::vector<std::string>{});
  }
}

// An admitted page starts a download every 150 ms without the user. One save dialog opens; the
// rest are refused while it is open; and every way of quitting still ends the program, closing the
// dialog as cancelled and writing nothing. Before, each download opened a modal dialog of its own,
// without end, and none of Ctrl+Q, Ctrl+W and the window manager's close did anything.
TEST(traps, a_download_storm_cannot_keep_the_user_from_quitting) {
  enum class way { ctrl_q_in_dialog, ctrl_q, ctrl_w, window_manager, sigterm };
  const std::pair<const char*, way> ways[] = {
      {"Ctrl+Q in the save dialog", way::ctrl_q_in_dialog},
      {"Ctrl+Q in the window", way::ctrl_q},
      {"Ctrl+W in the window", way::ctrl_w},
      {"the window manager's close", way::window_manager},
      {"SIGTERM", way::sigterm},
  };
  for (const auto& [name, how] : ways) {
    SCOPED_TRACE(name);
    page_server server;
    std::atomic<int> served{0};
    server.http().Get("/file", [&served](const httplib::Request&, httplib::Response& res) {
      ++served;
      res.set_header("Content-Disposition", "attachment; filename=\"storm.bin\"");
      res.set_content("storm", "application/octet-stream");
    });
    server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) + R"(<script>
let n = 0;
setInterval(function () {
  const a = document.createElement('a');
  a.href = '/file?' + (++n);
  a.download = 'storm.bin';
  document.body.appendChild(a);
  a.click();
}, 150);
report('ready', true);
</script>)");
    app_process app(launch_options{server.origin() + "/", {}, true, {"Downloads"}});
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window) << app.stderr_text();
    ASSERT_TRUE(server.reports().wait_tag("ready"));
    const auto dialog = find_window(app.pid(), "Save Download");
    ASSERT_TRUE(dialog) << app.stderr_text();
    ASSERT_TRUE(eventually([&] { return served >= 20; })) << "the storm did not go on";
    int dialogs = 0;
    for (const auto w : windows_of(app.pid())) dialogs += window_title(w) == "Save Download" ? 1 : 0;
    EXPECT_EQ(dialogs, 1);

    const auto asked = clock_type::now();
    switch (how) {
      case way::ctrl_q_in_dialog:
        send_keys(*dialog, "ctrl+q");
        break;
      case way::ctrl_q:
        send_keys(*window, "ctrl+q");
        break;
      case way::ctrl_w:
        send_keys(*window, "ctrl+w");
        break;
      case way::window_manager:
        request_close(*window);
        break;
      case way::sigterm:
        kill(app.pid(), SIGTERM);
        break;
    }
    const ended e = wait_end(app, asked);
    ASSERT_TRUE(e.code) << "the dialogs kept the program open" << app.stderr_text();
    EXPECT_EQ(*e.code, 0);
    EXPECT_LT(e.seconds, 8.0);
    EXPECT_TRUE(fs::is_empty(app.home() + "/Downloads")) << "a download was written without the user";
    EXPECT_NE(app.stderr_text().find("another save dialog is open"), std::string::npos);
  }
}

// One click, a thousand window.open calls and more from timers just after it: the opener runs once.
// Before, it ran about a thousand times, up to 149 at once.
TEST(traps, one_click_hands_one_address_to_the_desktop) {
  const std::string dir = make_temp_dir("opener");
  const std::string log = dir + "/calls.log";
  const std::string opener = write_standin(dir + "/opener", "printf '%s\\n' \"$1\" >> '" + log + "'\n");
  page_server server;
  server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) + R"(
<button id=go>go</button><script>
const go = document.getElementById('go');
go.focus();
go.addEventListener('click', function () {
  for (let i = 0; i < 1000; ++i) window.open('https://example.invalid/a' + i);
  for (let i = 0; i < 50; ++i) setTimeout(function () { window.open('https://example.invalid/t' + i); }, 10 * i);
  setTimeout(function () { report('done', true); }, 600);
});
report('ready', true);
</script>)");
  app_process app(launch_options{server.origin() + "/", {{"KOVA_TEST_LINK_OPENER", opener}}, true});
  const auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  ASSERT_TRUE(server.reports().wait_tag("ready"));
  send_keys(*window, "Return");
  ASSERT_TRUE(server.reports().wait_tag("done")) << app.stderr_text();
  ASSERT_TRUE(eventually([&] { return !read_file(log).empty(); })) << app.stderr_text();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(read_file(log), "https://example.invalid/a0\n");
}

// A page in an endless loop of alerts, and one busy in an endless loop: Ctrl+Q and SIGTERM end the
// program all the same, within a few seconds, and nothing of the engine outlives it. Before, the
// dialog loop swallowed Ctrl+Q, and its web process went on at full speed for seconds after the
// program had ended.
TEST(traps, a_page_in_an_endless_loop_cannot_keep_the_window) {
  struct loop_case {
    const char* name;
    const char* script;
    bool sigterm;
    double limit;  // seconds from the request to the end
  };
  const loop_case cases[] = {
      {"alerts, Ctrl+Q", "for (;;) alert('again');", false, 8.0},
      {"alerts, SIGTERM", "for (;;) alert('again');", true, 3.0},
      {"busy, Ctrl+Q", "for (;;) {}", false, 8.0},
      {"busy, SIGTERM", "for (;;) {}", true, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_server server;
    server.page("/", "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) +
                         "<script>report('ready', true).then(function () { setTimeout(function () { " +
                         c.script + " }, 200); });</script>");
    app_process app(launch_options{server.origin() + "/", {}, true});
    const auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window) << app.stderr_text();
    ASSERT_TRUE(server.reports().wait_tag("ready"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto asked = clock_type::now();
    if (c.sigterm) {
      kill(app.pid(), SIGTERM);
    } else {
      send_keys(*window, "ctrl+q");
    }
    const ended e = wait_end(app, asked);
    ASSERT_TRUE(e.code) << app.stderr_text();
    EXPECT_EQ(*e.code, 0);
    EXPECT_LT(e.seconds, c.limit);
    EXPECT_EQ(engine_left(app.pid()), std::vector<std::string>{}) << "the engine outlived the program";
  }
}

// The engine's network process dies while a download waits for its save dialog and the installer is
// downloading: the way out still runs to its end, exit 0, no downloader left writing, no partial
// file. Before, the program crashed in the engine on the way out (SIGSEGV, 5 times in 5) before
// its own end ran, and the downloader went on writing without a size limit.
TEST(traps, the_way_out_runs_to_its_end_after_the_network_process_died) {
  page_server server;
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  server.http().Get("/download/KOVA.dmg", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(std::size_t{64} << 20, "application/octet-stream",
                             [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset > 0) {
                                 std::unique_lock lock(gate);
                                 opened.wait_for(lock, k_patience, [&] { return open; });
                                 return false;
                               }
                               const std::string chunk(std::size_t{64} << 10, 'k');
                               sink.write(chunk.data(), chunk.size());
                               return true;
                             });
  });
  server.http().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"report.txt\"");
    res.set_content("report", "text/plain");
  });
  server.page("/",
              "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) + k_call_script + R"(<script>
call('install_desktop_update');
addEventListener('load', function () {
  const a = document.createElement('a');
  a.href = '/file';
  a.download = 'report.txt';
  document.body.appendChild(a);
  a.click();
  report('ready', true);
});
</script>)");
  app_process app(launch_options{server.origin() + "/", {}, true, {"Downloads"}});
  const auto window = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  ASSERT_TRUE(server.wait_for_request("/download/KOVA.dmg"));
  ASSERT_TRUE(find_window(app.pid(), "Save Download")) << app.stderr_text();
  const auto downloaders = [&] {
    std::vector<pid_t> found;
    for (const auto& p : processes()) {
      const std::string cmdline = read_file("/proc/" + std::to_string(p.pid) + "/cmdline");
      if (p.state != 'Z' && cmdline.rfind("/usr/bin/curl", 0) == 0 &&
          cmdline.find(app.home()) != std::string::npos) {
        found.push_back(p.pid);
      }
    }
    return found;
  };
  ASSERT_TRUE(eventually([&] { return !downloaders().empty(); }));

  bool killed = false;
  for (const auto& p : descendants(app.pid())) {
    if (p.name.rfind("WebKitNetwork", 0) == 0) killed = kill(p.pid, SIGKILL) == 0 || killed;
  }
  ASSERT_TRUE(killed) << "no network process found";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const auto asked = clock_type::now();
  send_keys(*window, "ctrl+q");
  const ended e = wait_end(app, asked);
  {
    std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();
  ASSERT_TRUE(e.code) << app.stderr_text();
  EXPECT_EQ(*e.code, 0) << app.stderr_text();
  EXPECT_EQ(downloaders(), std::vector<pid_t>{});
  EXPECT_TRUE(fs::is_empty(app.home() + "/Downloads")) << "a partial file was left";
}

}  // namespace
}  // namespace e2e
