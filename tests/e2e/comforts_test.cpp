// The everyday comforts in the real program, with real keys and mouse buttons: find in page, back
// and forward, full screen, a reload from the network, redo, printing to a PDF, spelling
// suggestions, files dropped from another program, the context menu's saves, links for other
// applications, the error page in dark mode, page errors on standard error and no toolkit
// inspector.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include <gtest/gtest.h>

#include "comforts_x11.hpp"
#include "harness.hpp"

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A page with `body`, whose element #go (if any) is focused, that reports "ready" with its path
// each time it is shown,
// every key press (without Ctrl or Alt) as "key" with a count, and "alive" with a count on x.
std::string page_with(const page_server& server, const std::string& body) {
  return "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) + body + R"(<script>
var keys = 0, alive = 0;
var go = document.getElementById('go');
if (go) go.focus();
document.addEventListener('keydown', function (e) {
  if (e.ctrlKey || e.altKey || e.key.length !== 1) return;
  if (e.key === 'x') report('alive', ++alive); else report('key', {key: e.key, n: ++keys});
});
// On every showing, also from the back/forward cache, where the document's scripts do not run again.
addEventListener('pageshow', function () { report('ready', location.pathname); });
</script>)";
}

struct running {
  app_process app;
  unsigned long window = 0;
  running(const launch_options& options) : app(options) {
    auto found = find_window(app.pid(), "KOVA");
    EXPECT_TRUE(found) << app.stderr_text();
    window = found.value_or(0);
  }
};

// Types `text` into the window, one key at a time.
void type_text(unsigned long window, const std::string& text) {
  for (const char c : text) send_keys(window, c == ' ' ? "space" : std::string(1, c));
}

// Presses x and waits for the page's n-th "alive" report: what the keys before it set off has
// been decided by then.
bool alive(page_server& server, unsigned long window, int n) {
  send_keys(window, "x");
  return server.reports()
      .wait_for([n](const nlohmann::json& r) { return r.value("tag", "") == "alive" && r["value"] == n; })
      .has_value();
}

std::optional<nlohmann::json> wait_ready(page_server& server, const std::string& path, int nth = 1) {
  return server.reports().wait_for([&, seen = 0](const nlohmann::json& r) mutable {
    if (r.value("tag", "") != "ready" || r["value"] != path) return false;
    return ++seen == nth;
  });
}

int count_tag(page_server& server, const std::string& tag) {
  int n = 0;
  for (const auto& r : server.reports().all()) n += r.value("tag", "") == tag ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------------------------------------

// Ctrl+F opens the find bar: what is typed there finds the page's text and never reaches the page;
// Enter and Shift+Enter go from match to match (around the end); Escape gives the keys back.
TEST(comforts, ctrl_f_finds_in_the_page_and_the_page_does_not_get_the_typed_keys) {
  page_server server;
  server.page("/", page_with(server, R"(<p>a <span id=n1>needle</span> b</p><p><span id=n2>Needle</span></p>
<p>c <span id=n3>needle</span></p>
<script>
document.addEventListener('selectionchange', function () {
  var s = document.getSelection();
  if (s.rangeCount && s.toString()) report('selected', s.anchorNode.parentNode.id || s.anchorNode.id || '?');
});
addEventListener('blur', function () { report('blurred', 1); });
</script>)"));
  running r(launch_options{server.origin() + "/", {}, false});
  ASSERT_TRUE(wait_ready(server, "/")) << r.app.stderr_text();
  send_keys(r.window, "ctrl+f");
  // The page sees Ctrl+F first: the bar opens once the page has left it, and takes the keyboard
  // from the page. Keys typed before then are the page's.
  ASSERT_TRUE(server.reports().wait_tag("blurred")) << "the find bar did not take the keyboard";
  type_text(r.window, "needle");
  const auto selected = [&](const std::string& id, int nth) {
    return server.reports().wait_for([&, seen = 0](const nlohmann::json& j) mutable {
      return j.value("tag", "") == "selected" && j["value"] == id && ++seen == nth;
    });
  };
  EXPECT_TRUE(selected("n1", 1)) << r.app.stderr_text();
  send_keys(r.window, "Return");
  EXPECT_TRUE(selected("n2", 1)) << "Enter: the next match";
  send_keys(r.window, "Return");
  EXPECT_TRUE(selected("n3", 1));
  send_keys(r.window, "Return");
  EXPECT_TRUE(selected("n1", 2)) << "around the end";
  send_keys(r.window, "shift+Return");
  EXPECT_TRUE(selected("n3", 2)) << "Shift+Enter: the match before";
  send_keys(r.window, "Escape");
  ASSERT_TRUE(alive(server, r.window, 1)) << "the keys went back to the page";
  EXPECT_EQ(count_tag(server, "key"), 0) << "the page got keys typed into the find bar";
  EXPECT_EQ(window_geometry(r.window).width, 1280);
}

// The current match is the engine's selection in a web view that does not have the keyboard (the
// find bar has it): while the bar shows, a selection is painted in a clear colour, not the theme's
// pale grey for an inactive selection; once the bar closes, the page's selection looks as before.
TEST(comforts, the_found_text_is_painted_in_a_clear_colour_while_the_find_bar_shows) {
  page_server server;
  server.page("/", page_with(server, R"(<p>a <span id=n1>needle</span> b</p>
<script>
var last = '';
addEventListener('blur', function () { report('blurred', 1); });
setInterval(function () {
  var c = getComputedStyle(n1, '::selection').backgroundColor;
  if (c !== last) report('selection', last = c);
}, 50);
</script>)"));
  running r(launch_options{server.origin() + "/", {}, false});
  ASSERT_TRUE(wait_ready(server, "/")) << r.app.stderr_text();
  const auto colour = [&](const std::string& value) {
    return server.reports().wait_for(
        [&](const nlohmann::json& j) { return j.value("tag", "") == "selection" && j["value"] == value; });
  };
  const std::string unstyled = "rgba(0, 0, 0, 0)";
  ASSERT_TRUE(colour(unstyled));
  send_keys(r.window, "ctrl+f");
  ASSERT_TRUE(server.reports().wait_tag("blurred")) << "the find bar did not take the keyboard";
  type_text(r.window, "needle");
  EXPECT_TRUE(colour("rgb(255, 150, 50)")) << "the found text is not painted in a clear colour";
  send_keys(r.window, "Escape");
  EXPECT_TRUE(server.reports().wait_for([&, seen = 0](const nlohmann::json& j) mutable {
    return j.value("tag", "") == "selection" && j["value"] == unstyled && ++seen == 2;
  })) << "the page's selection did not get its own look back";
}

// Back and forward with Alt+Left and Alt+Right and with mouse buttons 8 and 9.
// Does `act` until the page at `path` is ready for the nth time. On a busy machine an input can
// arrive before the window is ready for it; each of these inputs does nothing when repeated at the
// end of the history.
bool until_ready(page_server& server, const std::string& path, int nth, const std::function<void()>& act) {
  for (int i = 0; i < 10; ++i) {
    act();
    if (server.reports().wait_for(
            [&, seen = 0](const nlohmann::json& r) mutable {
              return r.value("tag", "") == "ready" && r["value"] == path && ++seen == nth;
            },
            std::chrono::seconds(5)))
      return true;
  }
  return false;
}

TEST(comforts, alt_left_and_mouse_button_8_go_back_and_the_others_forward) {
  page_server server;
  server.page("/one", page_with(server, "<a id=go href='/two'>two</a>"));
  server.page("/two", page_with(server, "two"));
  running r(launch_options{server.origin() + "/one", {}, false});
  ASSERT_TRUE(wait_ready(server, "/one")) << r.app.stderr_text();
  send_keys(r.window, "Return");
  ASSERT_TRUE(wait_ready(server, "/two"));
  EXPECT_TRUE(until_ready(server, "/one", 2, [&] { send_keys(r.window, "alt+Left"); }))
      << "Alt+Left did not go back";
  EXPECT_TRUE(until_ready(server, "/two", 2, [&] { send_keys(r.window, "alt+Right"); }))
      << "Alt+Right did not go forward";
  EXPECT_TRUE(until_ready(server, "/one", 3, [&] { click(r.window, 200, 200, 8); }))
      << "button 8 did not go back";
  EXPECT_TRUE(until_ready(server, "/two", 3, [&] { click(r.window, 200, 200, 9); }))
      << "button 9 did not go forward";
}

// A window manager (openbox) for the tests that need one: full screen is its to grant. Its log and
// font cache go to a home of its own, not to the user's. Under Wayland the compositor is the window
// manager.
struct window_manager {
  pid_t pid = -1;
  std::string home = make_temp_dir("openbox");
  window_manager() {
    if (on_wayland()) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view v(*e);
      if (v.rfind("HOME=", 0) != 0 && v.rfind("XDG_CACHE_HOME=", 0) != 0 &&
          v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("XDG_DATA_HOME=", 0) != 0)
        env.emplace_back(v);
    }
    env.push_back("HOME=" + home);
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const char* argv[] = {"/usr/bin/openbox", "--sm-disable", nullptr};
    posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), envp.data());
  }
  ~window_manager() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
};

// F11 makes the window take the whole screen, and gives the screen back.
TEST(comforts, f11_toggles_full_screen) {
  KOVA_E2E_SKIP_ON_WAYLAND(
      "the compositor shows a window full screen before the toolkit hears of it, and this test presses "
      "F11 again as soon as the compositor says so");
  page_server server;
  server.page("/", page_with(server, ""));
  // The window manager runs before the program starts: the toolkit asks it for full screen only
  // once it has seen it, and looks for one at its start.
  window_manager wm;
  app_process app(launch_options{server.origin() + "/", {}, false});
  ASSERT_TRUE(wait_ready(server, "/")) << app.stderr_text();
  const auto window = find_framed_window("KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  const auto [width, height] = screen_size();
  send_keys(*window, "F11");
  EXPECT_TRUE(eventually([&] {
    const auto g = window_geometry(*window);
    return full_screen_state(*window) && g.width == width && g.height == height;
  })) << app.stderr_text();
  send_keys(*window, "F11");
  EXPECT_TRUE(eventually([&] {
    const auto g = window_geometry(*window);
    return !full_screen_state(*window) && g.width == 1280;
  }));
}

// Ctrl+Shift+R and Shift+F5 load the page again from the network; Ctrl+Y redoes.
TEST(comforts, hard_reload_asks_the_network_and_ctrl_y_redoes) {
  page_server server;
  std::mutex mutex;
  std::vector<std::string> cache_headers;
  const std::string page = page_with(server,
                                     "<textarea id=go></textarea><script>"
                                     "go.addEventListener('input', function () {"
                                     " report('typed', go.value); });</script>");
  server.http().Get("/", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    cache_headers.push_back(req.get_header_value("Cache-Control"));
    res.set_content(page, "text/html");
  });
  running r(launch_options{server.origin() + "/", {}, false});
  ASSERT_TRUE(wait_ready(server, "/")) << r.app.stderr_text();
  int loads = 1;
  for (const char* keys : {"ctrl+shift+r", "shift+F5"}) {
    send_keys(r.window, keys);
    ++loads;
    ASSERT_TRUE(wait_ready(server, "/", loads)) << keys << " did not reload";
    std::lock_guard lock(mutex);
    EXPECT_EQ(cache_headers.back(), "no-cache") << keys;
  }
  send_keys(r.window, "a");
  ASSERT_TRUE(server.reports().wait_for(
      [](const nlohmann::json& j) { return j["tag"] == "typed" && j["value"] == "a"; }));
  send_keys(r.window, "ctrl+z");
  ASSERT_TRUE(server.reports().wait_for(
      [](const nlohmann::json& j) { return j["tag"] == "typed" && j["value"] == ""; }));
  send_keys(r.window, "ctrl+y");
  EXPECT_TRUE(eventually([&] {
    const auto all = server.reports().all();
    return count_tag(server, "typed") == 3 && all.back()["value"] == "a";
  })) << "Ctrl+Y did not redo";
}

// Ctrl+P and the page's window.print() open the toolkit's print dialog; printing to a file makes a PDF.
// The page's title names the file: the page reports once the window knows it, which an answer from
// the bridge shows (the engine reports the title to the window before the page's message).
TEST(comforts, ctrl_p_and_window_print_open_the_print_dialog_and_print_to_a_pdf) {
  KOVA_E2E_SKIP_ON_WAYLAND(
      "the print dialog has a header bar there, and this test clicks its printer row by position");
  struct print_case {
    const char* name;
    const char* body;
    const char* keys;
  };
  const print_case cases[] = {
      {"ctrl+p", "<h1>Printed page</h1>", "ctrl+p"},
      {"window.print()", "<h1>Printed page</h1><button id=go onclick='print()'>p</button>", "Return"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_server server;
    server.page("/",
                page_with(server, std::string(c.body) + k_call_script +
                                      "<script>call('app.name').then(function (r) { report('known', r); });"
                                      "</script>"));
    running r(launch_options{server.origin() + "/", {}, false});
    ASSERT_TRUE(wait_ready(server, "/")) << r.app.stderr_text();
    auto known = server.reports().wait_tag("known");
    ASSERT_TRUE(known && (*known)["value"]["ok"] == true) << r.app.stderr_text();
    send_keys(r.window, c.keys);
    auto dialog = find_window(r.app.pid(), "Print");
    ASSERT_TRUE(dialog) << "no print dialog\n" << r.app.stderr_text();
    // The only printer here, Print to File (the first row of the printer list), is chosen; the page
    // goes to a file named after its title in the home folder (there is no documents folder in the
    // user's settings).
    click(*dialog, 85, 91);
    send_keys(*dialog, "alt+p");
    std::string pdf;
    EXPECT_TRUE(eventually([&] {
      for (const auto& at : {r.app.home() + "/t.pdf"}) {
        const std::string text = read_file(at);
        if (text.rfind("%PDF", 0) == 0 && text.find("%%EOF") != std::string::npos) pdf = at;
      }
      return !pdf.empty();
    })) << r.app.stderr_text();
    EXPECT_TRUE(alive(server, r.window, 1));
  }
}

// A misspelt word in a text field gets the dictionary's suggestion first in the context menu.
TEST(comforts, a_misspelt_word_gets_a_suggestion_in_the_context_menu) {
  KOVA_E2E_SKIP_ON_WAYLAND("the compositor's IPC does not list menus (xdg_popup), which this test waits for");
  for (const char* lang : {"C.UTF-8", "de_DE.UTF-8"}) {  // English, and English as the fallback
    SCOPED_TRACE(lang);
    page_server server;
    server.page("/", page_with(server,
                               "<textarea id=go style='font-size:30px;width:600px;height:200px'>"
                               "</textarea><script>go.addEventListener('input', function () {"
                               " report('typed', go.value); });</script>"));
    running r(launch_options{server.origin() + "/", {{"LANG", lang}, {"LC_ALL", lang}}, false});
    ASSERT_TRUE(wait_ready(server, "/")) << r.app.stderr_text();
    type_text(r.window, "recieve ");
    ASSERT_TRUE(server.reports().wait_for(
        [](const nlohmann::json& j) { return j["tag"] == "typed" && j["value"] == "recieve "; }));
    click(r.window, 40, 25, 3);
    ASSERT_TRUE(eventually([&] { return count_windows(r.app.pid()) == 2; })) << "no context menu";
    // The menu opens at the pointer (the window is at the screen's corner: no window manager moves
    // it); its first item is the first suggestion.
    click_on_screen(40 + 42, 25 + 22);
    EXPECT_TRUE(server.reports().wait_for([](const nlohmann::json& j) {
      return j["tag"] == "typed" && (j["value"] == "receive " || j["value"] == "relieve ");
    })) << r.app.stderr_text();
  }
}

// Learn Spelling on a misspelt word after a plain right-click (no selection made first) keeps the
// word in the user's own word list.
TEST(comforts, learn_spelling_after_a_right_click_keeps_the_word_in_the_users_word_list) {
  KOVA_E2E_SKIP_ON_WAYLAND("the compositor's IPC does not list menus (xdg_popup), which this test waits for");
  page_server server;
  server.page("/", page_with(server,
                             "<textarea id=go style='font-size:30px;width:600px;height:200px'>"
                             "</textarea><script>go.addEventListener('input', function () {"
                             " report('typed', go.value); });</script>"));
  running r(launch_options{server.origin() + "/", {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}}, false});
  ASSERT_TRUE(wait_ready(server, "/")) << r.app.stderr_text();
  type_text(r.window, "recieve ");
  ASSERT_TRUE(server.reports().wait_for(
      [](const nlohmann::json& j) { return j["tag"] == "typed" && j["value"] == "recieve "; }));
  click(r.window, 40, 25, 3);
  ASSERT_TRUE(eventually([&] { return count_windows(r.app.pid()) == 2; })) << "no context menu";
  // The menu opens at the pointer: the dictionary's three suggestions, a separator, Ignore
  // Spelling, Learn Spelling.
  click_on_screen(40 + 42, 25 + 154);
  const std::string words = r.app.home() + "/.config/enchant/en_US.dic";
  EXPECT_TRUE(eventually([&] {
    std::ifstream in(words);
    std::string word;
    while (in >> word)
      if (word == "recieve") return true;
    return false;
  })) << "the word did not reach "
      << words;
}

// Files dragged from another program (the test speaks a file manager's side of the drag) and
// dropped on the page. The engine fills a file input with them, as a browser does. A page's own
// drop handler is called, but WebKitGTK 6.0 leaves its dataTransfer.files empty (it keeps the
// files for file inputs only), and the engine alone (the bare window) does the same: the shell
// gives the page what the engine gives it, and loses nothing of its own.
TEST(comforts, dropped_files_reach_a_file_input_and_a_drop_handler_gets_what_the_engine_gives) {
  KOVA_E2E_SKIP_ON_WAYLAND("the drag comes from an XDND source of the test's own");
  const std::string dir = make_temp_dir("drop");
  std::ofstream(dir + "/notes one.txt") << "first file";
  std::ofstream(dir + "/b.txt") << "second";
  const std::vector<std::string> files = {"file://" + dir + "/notes%20one.txt", "file://" + dir + "/b.txt"};
  const nlohmann::json both = {"notes one.txt=first file", "b.txt=second"};
  const std::string body = R"(
<input id=picker type=file multiple style='position:fixed;left:0;top:0;width:400px;height:300px'>
<div id=zone style='position:fixed;left:500px;top:0;width:400px;height:300px'></div><script>
function read(list) {
  return Promise.all(Array.from(list).map(function (f) {
    return f.text().then(function (t) { return f.name + '=' + t; });
  }));
}
picker.addEventListener('change', function () {
  read(picker.files).then(function (all) { report('picked', all); });
});
zone.addEventListener('dragover', function (e) { e.preventDefault(); });
zone.addEventListener('drop', function (e) {
  e.preventDefault();
  read(e.dataTransfer.files).then(function (all) { report('dropped', all); });
});
</script>)";
  // A start of the shell (or of the engine alone), the files dropped at (x, y), and the page's
  // report `tag`. The engine now and then loses a drag, and the engine alone may load a dropped
  // file in place of the page, taking the page's report with it (see the next test): the user
  // drags again, or starts the program again.
  const auto drop_on = [&](bool shell, int x, int y, const char* tag) -> std::optional<nlohmann::json> {
    for (int start = 0; start < 3; ++start) {
      page_server server;
      server.page("/", page_with(server, body));
      launch_options o{server.origin() + "/", {}, false};
      if (!shell) o.program = bare_window_path();
      app_process app(o);
      if (!wait_ready(server, "/")) continue;
      const auto window = find_window(app.pid(), shell ? "KOVA" : "bare-window");
      if (!window) continue;
      for (int attempt = 0; attempt < 3; ++attempt) {
        const auto drop = drop_files(*window, x, y, files);
        auto report = server.reports().wait_tag(tag, std::chrono::seconds(5));
        if (report) {
          EXPECT_TRUE(drop.accepted && drop.requested && drop.finished);
          return (*report)["value"];
        }
      }
    }
    return std::nullopt;
  };
  std::optional<nlohmann::json> dropped_by[2];
  for (const bool shell : {true, false}) {
    SCOPED_TRACE(shell ? "the shell" : "the engine alone");
    const auto picked = drop_on(shell, 200, 150, "picked");
    ASSERT_TRUE(picked) << "the file input got nothing";
    EXPECT_EQ(*picked, both);
    dropped_by[shell ? 0 : 1] = drop_on(shell, 700, 150, "dropped");
    ASSERT_TRUE(dropped_by[shell ? 0 : 1]) << "the page's drop handler was not called";
  }
  // Whatever the engine gives a drop handler, the shell's page gets the same.
  EXPECT_EQ(dropped_by[0], dropped_by[1]);
}

// A file dropped where the page takes nothing: the engine alone loads it in place of the page,
// about every other start here (the application gone, with what it had not saved); the shell's
// window keeps its page.
TEST(comforts, a_dropped_file_never_replaces_the_page) {
  KOVA_E2E_SKIP_ON_WAYLAND("the drag comes from an XDND source of the test's own");
  const std::string dir = make_temp_dir("drop");
  std::ofstream(dir + "/notes.txt") << "a local file";
  for (int start = 0; start < 10; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    page_server server;
    server.page("/", page_with(server, "<p>nothing to drop on</p>"));
    running r(launch_options{server.origin() + "/", {}, false});
    ASSERT_TRUE(wait_ready(server, "/")) << r.app.stderr_text();
    const auto drop = drop_files(r.window, 300, 300, {"file://" + dir + "/notes.txt"});
    EXPECT_TRUE(drop.accepted && drop.finished);
    // The engine starts loading the file, which the shell refuses; the page's report of a key
    // pressed meanwhile may be cancelled with it, so the key is pressed until one arrives.
    int pressed = 0;
    bool kept = false;
    while (pressed < 5 && !kept) {
      send_keys(r.window, "x");
      ++pressed;
      kept = server.reports().wait_tag("alive", std::chrono::seconds(2)).has_value();
    }
    ASSERT_TRUE(kept) << "the window lost its page to the dropped file\n" << r.app.stderr_text();
    // Still the page, after the engine had all the time it takes to load a file.
    ASSERT_TRUE(alive(server, r.window, pressed + 1)) << "the window lost its page to the dropped file";
  }
}

// An image of another origin saved from the context menu is the user's download: the save dialog
// asks, where the engine's own menu item made it a frame's download that was refused.
TEST(comforts, save_image_as_from_the_context_menu_asks_where_to_save) {
  KOVA_E2E_SKIP_ON_WAYLAND("the compositor's IPC does not list menus (xdg_popup), which this test waits for");
  page_server server;
  page_server images("127.0.0.2");
  images.http().Get("/picture.png", [](const httplib::Request&, httplib::Response& res) {
    // The smallest PNG: one transparent pixel.
    static const unsigned char k_png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
        0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
        0x0d, 0x0a, 0x2d, 0xb4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    res.set_content(std::string(reinterpret_cast<const char*>(k_png), sizeof k_png), "image/png");
  });
  server.page("/",
              page_with(server, "<img style='position:fixed;left:0;top:0;width:400px;height:400px' src='" +
                                    images.origin() + "/picture.png' onload=\"report('image', 1)\">"));
  running r(launch_options{server.origin() + "/", {}, false});
  ASSERT_TRUE(server.reports().wait_tag("image")) << r.app.stderr_text();
  click(r.window, 200, 200, 3);
  ASSERT_TRUE(eventually([&] { return count_windows(r.app.pid()) == 2; })) << "no context menu";
  // Save Image As, the menu's second item (the first: Open Image in New Window).
  click_on_screen(200 + 66, 200 + 52);
  auto dialog = find_window(r.app.pid(), "Save Download");
  ASSERT_TRUE(dialog) << "no save dialog\n" << r.app.stderr_text();
  send_keys(*dialog, "Escape");
  EXPECT_EQ(r.app.stderr_text().find("refused a download"), std::string::npos) << r.app.stderr_text();
}

// A HOME where the desktop knows an application for slack: links.
std::string slack_home() {
  const std::string home = make_temp_dir("slack-home");
  fs::create_directories(home + "/.local/share/applications");
  fs::create_directories(home + "/.config");
  std::ofstream(home + "/.local/share/applications/kova-slack.desktop")
      << "[Desktop Entry]\nType=Application\nName=Slack Stand-in\nExec=/bin/true %u\n"
         "MimeType=x-scheme-handler/slack;\n";
  std::ofstream(home + "/.config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/slack=kova-slack.desktop\n";
  return home;
}

// A slack: link is asked about once: "always" makes the next click go straight to the opener.
TEST(comforts, an_app_link_asks_once_and_always_goes_to_the_opener_afterwards) {
  page_server server;
  server.page("/", page_with(server, "<a id=go href='slack://open?team=T1'>open in slack</a>"));
  const std::string dir = make_temp_dir("link-opener");
  const std::string log = dir + "/calls.log";
  const std::string opener = write_standin(dir + "/opener", "printf '%s\\n' \"$@\" >> '" + log + "'\n");
  launch_options options{server.origin() + "/", {{"KOVA_TEST_LINK_OPENER", opener}}, true};
  options.home = slack_home();
  running r(options);
  ASSERT_TRUE(wait_ready(server, "/")) << r.app.stderr_text();
  send_keys(r.window, "Return");
  auto question = find_window(r.app.pid(), "Open Link");
  ASSERT_TRUE(question) << "no question\n" << r.app.stderr_text();
  EXPECT_EQ(read_file(log), "") << "opened before the answer";
  send_keys(*question, "alt+a");  // Always Allow
  EXPECT_TRUE(eventually([&] { return read_file(log) == "slack://open?team=T1\n"; })) << r.app.stderr_text();
  ASSERT_TRUE(eventually([&] { return count_windows(r.app.pid()) == 1; }));
  send_keys(r.window, "Return");
  EXPECT_TRUE(eventually([&] { return read_file(log) == "slack://open?team=T1\nslack://open?team=T1\n"; }))
      << r.app.stderr_text();
  ASSERT_TRUE(alive(server, r.window, 1));
  EXPECT_EQ(count_windows(r.app.pid()), 1) << "asked again";
  std::error_code ec;
  fs::remove_all(options.home, ec);
}

// The error page follows the desktop's dark preference.
TEST(comforts, the_error_page_is_dark_under_a_dark_preference) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    page_server sink;
    const std::string home = make_temp_dir("theme-home");
    fs::create_directories(home + "/.config/gtk-4.0");
    std::ofstream(home + "/.config/gtk-4.0/settings.ini")
        << "[Settings]\ngtk-application-prefer-dark-theme=" << (dark ? "1" : "0") << "\n";
    launch_options options{
        "http://127.0.0.1:" + std::to_string(page_server().port()) + "/",
        {{"KOVA_TEST_INIT_SCRIPT",
          "addEventListener('DOMContentLoaded', function () {"
          "  if (!document.getElementById('webshell-error')) return;"
          "  fetch('" +
              sink.origin() +
              "/report', {method: 'POST', body: JSON.stringify("
              "    {tag: 'colour', value: getComputedStyle(document.body).backgroundColor})});"
              "});"}},
        true};
    options.home = home;
    app_process app(options);
    auto colour = sink.reports().wait_tag("colour");
    ASSERT_TRUE(colour) << app.stderr_text();
    int red = 0, green = 0, blue = 0;
    ASSERT_EQ(
        std::sscanf((*colour)["value"].get<std::string>().c_str(), "rgb(%d, %d, %d)", &red, &green, &blue),
        3);
    if (dark) {
      EXPECT_LT(red + green + blue, 3 * 80) << (*colour)["value"];
    } else {
      EXPECT_GT(red + green + blue, 3 * 200) << (*colour)["value"];
    }
    std::error_code ec;
    fs::remove_all(home, ec);
  }
}

// Development builds copy a page's uncaught errors and unhandled rejections to standard error,
// with control characters shown as "?".
TEST(comforts, uncaught_errors_and_unhandled_rejections_reach_standard_error) {
  page_server server;
  server.page("/", page_with(server,
                             "<script>report('thrown', 1); Promise.reject(new Error('\\u001b[31mlost'));"
                             "setTimeout(function () { null.boom; }, 0);</script>"));
  running r(launch_options{server.origin() + "/", {}, false});
  ASSERT_TRUE(server.reports().wait_tag("thrown")) << r.app.stderr_text();
  EXPECT_TRUE(eventually([&] {
    const std::string text = r.app.stderr_text();
    return text.find("[console] unhandled rejection: Error: ?[31mlost (" + server.origin() + "/)") !=
               std::string::npos &&
           text.find("[console] uncaught error: TypeError: null is not an object") != std::string::npos;
  })) << r.app.stderr_text();
}

// The toolkit's inspector (Ctrl+Shift+D and Ctrl+Shift+I, which the toolkit's settings enable by
// default) never opens.
TEST(comforts, the_toolkit_inspector_never_opens) {
  page_server server;
  server.page("/", page_with(server, ""));
  running r(launch_options{server.origin() + "/", {}, false});
  ASSERT_TRUE(wait_ready(server, "/")) << r.app.stderr_text();
  // Ctrl+Shift+D: Ctrl+Shift+I would open the web inspector here, which takes the keyboard.
  send_keys(r.window, "ctrl+shift+d");
  ASSERT_TRUE(alive(server, r.window, 1));
  ASSERT_TRUE(alive(server, r.window, 2));
  EXPECT_EQ(count_windows(r.app.pid()), 1) << "the toolkit's inspector opened";
}

}  // namespace
}  // namespace e2e
