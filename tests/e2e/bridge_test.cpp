// The command bridge in the real program: who may call, what comes back, and where replies go.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

// A stand-in program that appends its arguments to `log` and then, when `gate` is given, waits
// until that file exists. Given "-o PATH", as the downloader is, it writes the smallest disk image
// there: the 512-byte trailer alone ("koly", version 4, its own size), which the installer accepts.
std::string make_standin(const std::string& dir, const std::string& name, const std::string& log,
                         const std::string& gate = "") {
  std::string body = "printf '%s\\n' \"$*\" >> '" + log + "'\n";
  if (!gate.empty()) body += "while [ ! -e '" + gate + "' ]; do sleep 0.05; done\n";
  body +=
      "while [ $# -gt 1 ]; do\n"
      "  if [ \"$1\" = -o ]; then\n"
      "    printf 'koly\\000\\000\\000\\004\\000\\000\\002\\000' > \"$2\"; head -c 500 /dev/zero >> \"$2\"\n"
      "  fi\n"
      "  shift\n"
      "done\n"
      "exit 0\n";
  return write_standin(dir + "/" + name, body);
}

struct standins {
  std::string dir = make_temp_dir("standins");
  std::string log = dir + "/calls.log";
  std::string gate = dir + "/release";
  std::string downloader;
  std::string opener;
  explicit standins(bool gated = false) {
    downloader = make_standin(dir, "downloader", log, gated ? gate : "");
    opener = make_standin(dir, "opener", log);
  }
  [[nodiscard]] std::map<std::string, std::string> env() const {
    return {{"KOVA_TEST_DOWNLOADER", downloader}, {"KOVA_TEST_OPENER", opener}};
  }
  void release() const { std::ofstream(gate).put('\n'); }
  [[nodiscard]] std::string calls() const { return read_file(log); }
  [[nodiscard]] long lines() const {
    const std::string c = calls();
    return std::count(c.begin(), c.end(), '\n');
  }
};

std::string call_page(const page_server& server, const std::string& body) {
  return std::string("<!DOCTYPE html>") + report_script(server.origin()) + k_call_script + "<script>" + body +
         "</script>";
}

TEST(bridge, admitted_loopback_pages_get_their_call_through_at_any_path_query_and_fragment) {
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    page_server server;
    server.page(
        "/deep/path",
        call_page(server, "call('install_desktop_update', {ignored: [1, 2]}).then(r => report('r', r));"));
    const std::string address =
        "http://" + host + ":" + std::to_string(server.port()) + "/deep/path?q=1#frag";
    standins s;
    app_process app(launch_options{address, s.env(), true});
    auto r = server.reports().wait_tag("r");
    ASSERT_TRUE(r) << address << "\n" << app.stderr_text();
    EXPECT_EQ((*r)["value"], (nlohmann::json{{"ok", true}, {"value", nullptr}})) << address;
    // The downloader ran with the fixed arguments, then the opener with the path.
    const std::string calls = s.calls();
    EXPECT_EQ(calls.rfind("-q -fsSL --retry 2 ", 0), 0u) << calls;
    EXPECT_NE(calls.find("/download/KOVA.dmg\n"), std::string::npos) << calls;
  }
}

TEST(bridge, pages_outside_the_policy_and_wrong_names_are_refused_and_start_nothing) {
  page_server outside("127.0.0.2");
  page_server inside;
  struct refusal {
    std::string address;
    std::string command;
    std::string error;
  };
  outside.page("/", call_page(outside, "call('install_desktop_update').then(r => report('r', r));"));
  const refusal cases[] = {
      {outside.origin() + "/", "install_desktop_update", "Command install_desktop_update not allowed by ACL"},
      {inside.origin() + "/Install_desktop_update", "Install_desktop_update",
       "Command Install_desktop_update not allowed by ACL"},
      {inside.origin() + "/trailing", "install_desktop_update ",
       "Command install_desktop_update  not allowed by ACL"},
      {inside.origin() + "/suffix", "install_desktop_updates",
       "Command install_desktop_updates not allowed by ACL"},
  };
  for (const auto& c : cases) {
    if (c.address.rfind(inside.origin(), 0) == 0) {
      const std::string path = c.address.substr(inside.origin().size());
      inside.page(path, call_page(inside, "call(" + nlohmann::json(c.command).dump() +
                                              ").then(r => report('" + path + "', r));"));
    }
  }
  for (const auto& c : cases) {
    standins s;
    app_process app(launch_options{c.address, s.env(), true});
    const bool is_outside = c.address.rfind(outside.origin(), 0) == 0;
    auto& reports = is_outside ? outside.reports() : inside.reports();
    const std::string tag = is_outside ? "r" : c.address.substr(inside.origin().size());
    auto r = reports.wait_tag(tag);
    ASSERT_TRUE(r) << c.address << "\n" << app.stderr_text();
    EXPECT_EQ((*r)["value"], (nlohmann::json{{"ok", false}, {"error", c.error}})) << c.address;
    EXPECT_EQ(s.calls(), "") << "a refused call started a program";
    // A refusal is no failure of the program: nothing on standard error but the start line.
    EXPECT_EQ(app.stderr_text().find("Command"), std::string::npos);
  }
}

TEST(bridge, nested_frames_cannot_call_at_all) {
  page_server server;
  standins s;
  // The frame has no global script interface. It posts to the channel itself, with a guessed
  // key: the message is dropped, and whatever settles its promise carries no answer.
  server.page("/frame", std::string("<!DOCTYPE html>") + report_script(server.origin()) + R"(<script>
    var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.webshell;
    var msg = JSON.stringify({key: '00000000000000000000000000000000', cmd: 'install_desktop_update', args: {}});
    var pending = h.postMessage(msg);
    Promise.resolve(pending).then(function (answer) { report('frame-answer', String(answer)); });
    report('frame', {webshell: typeof window.__WEBSHELL__, channel: typeof h}).then(function () {
      parent.postMessage('posted', '*');
    });
  </script>)");
  // Once the frame has posted, the top document makes a call of its own; its answer comes after
  // the frame's message has been handled, so by then an admitted frame call would have started.
  server.page("/", call_page(server, R"(
    window.addEventListener('message', function () {
      call('app.name').then(r => report('top', r));
    });
  )") + "<iframe src='/frame'></iframe>");
  app_process app(launch_options{server.origin() + "/", s.env(), true});
  auto frame = server.reports().wait_tag("frame");
  ASSERT_TRUE(frame) << app.stderr_text();
  EXPECT_EQ((*frame)["value"]["webshell"], "undefined");
  EXPECT_EQ((*frame)["value"]["channel"], "object");
  auto top = server.reports().wait_tag("top");
  ASSERT_TRUE(top) << app.stderr_text();
  EXPECT_EQ((*top)["value"]["value"], "KOVA");
  EXPECT_EQ(s.calls(), "") << "a frame's message started the installer";
  for (const auto& r : server.reports().all()) {
    if (r.value("tag", "") == "frame-answer") {
      EXPECT_EQ(r["value"], "undefined") << "the frame received an answer";
    }
  }
}

TEST(bridge, application_module_reports_the_manifest_values) {
  page_server server;
  server.page("/", call_page(server, R"(
    (async function () {
      var a = __WEBSHELL__.app;
      var icon = await a.getDefaultWindowIcon();
      report('app', {name: await a.getName(), version: await a.getVersion(), identifier: await a.getIdentifier(),
                     width: icon.width, height: icon.height, bytes: icon.rgba.length, corner: icon.rgba[3],
                     frozen: Object.isFrozen(__WEBSHELL__) && Object.isFrozen(__WEBSHELL__.core)});
    })();)"));
  app_process app(launch_options{server.origin() + "/", {}, true});
  auto r = server.reports().wait_tag("app");
  ASSERT_TRUE(r) << app.stderr_text();
  EXPECT_EQ((*r)["value"], (nlohmann::json{{"name", "KOVA"},
                                           {"version", "0.1.0"},
                                           {"identifier", "app.kova.desktop"},
                                           {"width", 32},
                                           {"height", 32},
                                           {"bytes", 4096},
                                           {"corner", 0},
                                           {"frozen", true}}));
}

// The URL a call is judged by is the committed document's, not a navigation's target.
TEST(bridge, calls_are_judged_by_the_committed_document_during_navigation) {
  page_server inside;
  page_server outside("127.0.0.2");
  // Both servers hold /slow until the test has its answer, so the navigation stays uncommitted
  // while the call is judged.
  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  bool released = false;
  for (page_server* s : {&inside, &outside}) {
    s->http().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(gate_mutex);
      gate_changed.wait_for(lock, k_patience, [&] { return released; });
      res.set_content("<!DOCTYPE html>slow", "text/html");
    });
  }
  const auto release = [&] {
    {
      std::lock_guard lock(gate_mutex);
      released = true;
    }
    gate_changed.notify_all();
  };
  // A page that is navigating away may have its fetches cancelled; beacons are made to outlive
  // the document that sends them.
  const auto beacon = [](const page_server& to) {
    return "function beacon(tag, value) { navigator.sendBeacon('" + to.origin() +
           "/report', JSON.stringify({tag: tag, value: value})); }";
  };
  // Outside page starts navigating to an admitted page and calls at once: refused.
  outside.page("/",
               call_page(outside, beacon(outside) + "location.href = '" + inside.origin() +
                                      "/slow'; call('install_desktop_update').then(r => beacon('r', r));"));
  {
    standins s;
    app_process app(launch_options{outside.origin() + "/", s.env(), true});
    auto r = outside.reports().wait_tag("r");
    release();
    ASSERT_TRUE(r) << app.stderr_text();
    EXPECT_EQ((*r)["value"]["error"], "Command install_desktop_update not allowed by ACL");
    EXPECT_EQ(s.calls(), "");
  }
  {
    std::lock_guard lock(gate_mutex);
    released = false;
  }
  // Admitted page calls and starts navigating away at once: judged as the admitted page's, so
  // the installation runs (its downloader logs a line) while the navigation is still held.
  inside.page("/", call_page(inside, beacon(inside) +
                                         "call('install_desktop_update').then(r => beacon('r', r)); "
                                         "location.href = '" +
                                         outside.origin() + "/slow';"));
  {
    standins s;
    app_process app(launch_options{inside.origin() + "/", s.env(), true});
    eventually([&] { return s.lines() >= 2; });
    EXPECT_EQ(s.lines(), 2) << "downloader and opener ran: " << s.calls() << "\n" << app.stderr_text();
    EXPECT_EQ(s.calls().rfind("-q -fsSL --retry 2 ", 0), 0u) << s.calls();
    // The answer reaches the calling document while it is still there.
    auto r = inside.reports().wait_tag("r");
    release();
    ASSERT_TRUE(r) << app.stderr_text();
    EXPECT_EQ((*r)["value"], (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  }
}

TEST(bridge, a_reply_never_reaches_a_reloaded_document) {
  page_server server;
  standins s(/*gated=*/true);
  // First document: starts a call that stays pending (the downloader waits at the gate), then
  // reloads. The reloaded document keeps making calls of its own.
  server.page("/", call_page(server, R"(
    if (!sessionStorage.getItem('reloaded')) {
      sessionStorage.setItem('reloaded', '1');
      call('install_desktop_update').then(r => report('stale', r));
      setTimeout(function () { location.reload(); }, 300);
    } else {
      var n = 0;
      setInterval(function () { call('app.version').then(r => report('after', {n: ++n, r: r})); }, 100);
    }
  )"));
  app_process app(launch_options{server.origin() + "/", s.env(), true});
  ASSERT_TRUE(server.reports().wait_tag("after")) << app.stderr_text();
  // Let the pending installation finish: the downloader, then the opener, log one line each.
  s.release();
  eventually([&] { return s.lines() >= 2; });
  ASSERT_EQ(s.lines(), 2) << s.calls();
  // Calls made after the installation ended still come back, and the old reply never arrived.
  const int seen = static_cast<int>(server.reports().all().size());
  ASSERT_TRUE(server.reports().wait_for([&](const nlohmann::json& j) {
    return j.value("tag", "") == "after" && j["value"]["n"].get<int>() > seen + 3;
  }));
  for (const auto& r : server.reports().all()) {
    EXPECT_NE(r.value("tag", ""), "stale") << "a reply reached a document that had gone";
    if (r.value("tag", "") == "after") {
      EXPECT_EQ(r["value"]["r"]["value"], "0.1.0");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// A hostile page plays each attack for real, many times over: a refused page on 127.0.0.2, an
// admitted one on 127.0.0.1. The native side must judge every call by the document that sent it.

// A script for a refused page: floods the bridge with calls, fifty per turn of the event loop,
// counting every answer that is not the refusal (an admitted call's answer reaching it).
std::string flood_script() {
  return R"(
    var unexpected = [];
    // Beyond the budget of calls a second, the interface refuses without asking the shell.
    var budget = 'too many calls: at most 128 calls and 4 MiB a second';
    function expect(refusal) {
      return [function (v) { unexpected.push(JSON.stringify(v)); },
              function (e) { if (String(e) !== refusal && String(e) !== budget) unexpected.push(String(e)); }];
    }
    function flood() {
      for (var i = 0; i < 25; i++) {
        var a = expect('Command install_desktop_update not allowed by ACL');
        __WEBSHELL__.core.invoke('install_desktop_update').then(a[0], a[1]);
        var b = expect('Command app.identifier not allowed by ACL');
        __WEBSHELL__.app.getIdentifier().then(b[0], b[1]);
      }
    }
    var flooding = setInterval(flood, 0);
    flood();
  )";
}

// A refused page floods the bridge while it navigates to an admitted page, by each way a page can
// navigate. Calls of the old document that arrive after the new one has committed must still be
// judged as the old document's: no installation may start.
TEST(bridge_attacks, calls_of_a_refused_page_are_never_judged_as_its_admitted_successor) {
  page_server inside;
  page_server outside("127.0.0.2");
  standins s;
  const std::vector<std::string> methods = {"assign", "form", "meta"};
  constexpr int k_rounds = 4;
  const int steps = static_cast<int>(methods.size()) * k_rounds;

  // /r?i=N on the refused server floods and goes to /a?i=N on the admitted one, by methods[N % 3].
  outside.http().Get("/r", [&](const httplib::Request& req, httplib::Response& res) {
    const int i = std::stoi(req.get_param_value("i"));
    const std::string method = methods[static_cast<std::size_t>(i) % methods.size()];
    const std::string target = inside.origin() + "/a?i=" + std::to_string(i);
    std::string html = "<!DOCTYPE html>";
    if (method == "meta") html += "<meta http-equiv='refresh' content='0; url=" + target + "'>";
    html += "<script>" + flood_script() + "</script>";
    if (method == "assign") html += "<script>location.assign('" + target + "');</script>";
    if (method == "form") {
      html += "<form id=f method=post action='" + inside.origin() +
              "/a'><input name=i value=" + std::to_string(i) +
              "></form><script>document.getElementById('f').submit();</script>";
    }
    res.set_content(html, "text/html");
  });
  // /a on the admitted server settles for a moment, proves its own calls work, and goes on.
  const auto admitted = [&](const httplib::Request& req, httplib::Response& res) {
    const int i = std::stoi(req.get_param_value("i"));
    const std::string next =
        i + 1 < steps ? "location.href = '" + outside.origin() + "/r?i=" + std::to_string(i + 1) + "';" : "";
    res.set_content("<!DOCTYPE html>" + report_script(inside.origin()) + k_call_script + "<script>" +
                        "setTimeout(async function () { report('a', {i: " + std::to_string(i) +
                        ", r: await call('app.name')}); " + next + "}, 400);</script>",
                    "text/html");
  };
  inside.http().Get("/a", admitted);
  inside.http().Post("/a", admitted);

  app_process app(launch_options{outside.origin() + "/r?i=0", s.env(), true});
  auto last =
      inside.reports().wait_for([&](const nlohmann::json& j) { return j["value"]["i"] == steps - 1; });
  ASSERT_TRUE(last) << app.stderr_text();
  for (const auto& r : inside.reports().all()) {
    EXPECT_EQ(r["value"]["r"], (nlohmann::json{{"ok", true}, {"value", "KOVA"}})) << r.dump();
  }
  EXPECT_EQ(s.calls(), "") << "a refused page's call started the installer";
}

// A refused page that calls continuously goes back to the admitted page it came from, which the
// back/forward cache restores, and forward again, many times. Its calls are never admitted, and
// it never receives an answer but the refusal.
TEST(bridge_attacks, a_page_in_the_back_forward_cache_gets_nothing_but_refusals) {
  page_server inside;
  page_server outside("127.0.0.2");
  standins s;
  constexpr int k_rounds = 8;
  inside.page("/", call_page(inside, R"(
    window.addEventListener('pageshow', function (e) {
      // After the load event: a navigation before it would replace this history entry.
      if (!e.persisted) { setTimeout(function () { location.href = ')" +
                                         outside.origin() + R"(/'; }, 0); return; }
      setTimeout(async function () { report('a', await call('app.name')); history.forward(); }, 300);
    });)"));
  outside.page("/", "<!DOCTYPE html>" + report_script(outside.origin()) + "<script>" + flood_script() + R"(
    // Rounds are counted across loads: the engine may drop a cached page (it then loads afresh).
    var round = 0;
    window.addEventListener('pageshow', function (e) {
      var visits = Number(sessionStorage.getItem('visits') || 0) + 1;
      sessionStorage.setItem('visits', visits);
      if (e.persisted) report('round', {round: ++round, unexpected: unexpected.splice(0)});
      if (round >= )" + std::to_string(k_rounds) +
                        R"( || visits >= )" + std::to_string(3 * k_rounds) + R"() {
        clearInterval(flooding);
        report('done', round);
        return;
      }
      setTimeout(function () { history.back(); }, 150);
    });
  </script>)");
  app_process app(launch_options{inside.origin() + "/", s.env(), true});
  ASSERT_TRUE(outside.reports().wait_tag("done")) << nlohmann::json(outside.reports().all()).dump()
                                                  << nlohmann::json(inside.reports().all()).dump() << "\n"
                                                  << app.stderr_text();
  int rounds = 0;
  for (const auto& r : outside.reports().all()) {
    if (r.value("tag", "") != "round") continue;
    ++rounds;
    EXPECT_EQ(r["value"]["unexpected"], nlohmann::json::array()) << "round " << r["value"]["round"];
  }
  // Most rounds came back from the cache, or the test did not play the attack.
  EXPECT_GE(rounds, k_rounds / 2);
  for (const auto& r : inside.reports().all()) {
    EXPECT_EQ(r["value"], (nlohmann::json{{"ok", true}, {"value", "KOVA"}})) << r.dump();
  }
  EXPECT_EQ(s.calls(), "") << "a refused page's call started the installer";
}

// A remote page may not put an asset-origin document (a local page, admitted to every command)
// into the window, neither by navigating there nor through a redirect. It stays where it is, and
// its calls, made all along, start nothing.
TEST(bridge_attacks, a_remote_page_cannot_send_the_window_to_the_asset_origin) {
  page_server outside("127.0.0.2");
  standins s;
  const std::vector<std::string> ways = {"location.href = 'webshell://localhost/';",
                                         "location.href = '/to-asset';",
                                         "location.replace('webshell://localhost/index.html?x#y');"};
  constexpr int k_rounds = 2;
  const int steps = static_cast<int>(ways.size()) * k_rounds;
  outside.http().Get("/to-asset", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("webshell://localhost/");
  });
  outside.http().Get("/step", [&](const httplib::Request& req, httplib::Response& res) {
    const int i = std::stoi(req.get_param_value("i"));
    const std::string next =
        i + 1 < steps ? "location.href = '/step?i=" + std::to_string(i + 1) + "';" : "report('done', 1);";
    res.set_content("<!DOCTYPE html>" + report_script(outside.origin()) + "<script>" + flood_script() +
                        ways[static_cast<std::size_t>(i) % ways.size()] +
                        // A report sent while the refused navigation is still pending can be
                        // cancelled with it (the engine stops the frame's loads): send it again.
                        "function stayed() { report('stayed', " + std::to_string(i) +
                        ").then(function () { " + next +
                        " }, function () { setTimeout(stayed, 200); }); }"
                        "setTimeout(function () { clearInterval(flooding); stayed(); }, 1000);</script>",
                    "text/html");
  });
  app_process app(launch_options{outside.origin() + "/step?i=0", s.env(), true});
  ASSERT_TRUE(outside.reports().wait_tag("done"))
      << "the window left the page: " << nlohmann::json(outside.reports().all()).dump() << "\n"
      << s.calls() << app.stderr_text();
  EXPECT_EQ(s.calls(), "") << "a remote page's call started the installer";
}

// Any frame can post to the native channel. A cross-origin frame floods it with forty large
// messages without the key, each as cheap to carry as it is costly to parse (two million numbers); the
// admitted top document keeps calling meanwhile, and its calls keep coming back.
TEST(bridge_attacks, a_keyless_flood_from_a_frame_does_not_stall_the_admitted_page) {
  page_server inside;
  page_server outside("127.0.0.2");
  standins s;
  // As a call text with a guessed key, and as the object the global script posts, with a guessed
  // key and a large call.
  outside.page("/frame", R"(<!DOCTYPE html><script>
    var channel = window.webkit.messageHandlers.webshell;
    var numbers = '[' + '1,'.repeat(2 * 1024 * 1024) + '1]';
    var guessed = '00000000000000000000000000000000';
    var text = '{"key":"' + guessed + '","cmd":"install_desktop_update","args":{"n":' + numbers + '}}';
    var call = '{"cmd":"app.name","args":{"n":' + numbers + '}}';
    var pending = [];
    // One message per turn of the event loop: the frame shares its process with the top document,
    // whose script must get a turn between the posts.
    function post(i) {
      if (i === 40) { Promise.all(pending).then(function () { parent.postMessage('flood-done', '*'); }); return; }
      pending.push(i % 4 ? channel.postMessage(text) : channel.postMessage({key: guessed, origin: location.origin, call: call}));
      setTimeout(function () { post(i + 1); }, 0);
    }
    window.addEventListener('message', function () { post(0); });
    parent.postMessage('frame-ready', '*');
  </script>)");
  inside.page("/", call_page(inside, R"(
    var worst = 0, calls = 0, flooding = false;
    async function probe() {
      while (flooding) {
        var t = performance.now();
        var r = await call('app.name');
        if (r.value !== 'KOVA') report('bad', r);
        worst = Math.max(worst, performance.now() - t);
        calls++;
        // Within the budget of calls a second.
        await new Promise(function (resolve) { setTimeout(resolve, 10); });
      }
    }
    window.addEventListener('message', function (e) {
      if (e.data === 'frame-ready') { flooding = true; e.source.postMessage('go', '*'); probe(); }
      if (e.data === 'flood-done') { flooding = false; report('flood', {worst: worst, calls: calls}); }
    });)") + "<iframe src='" +
                       outside.origin() + "/frame'></iframe>");
  app_process app(launch_options{inside.origin() + "/", s.env(), true});
  auto r = inside.reports().wait_tag("flood");
  ASSERT_TRUE(r) << app.stderr_text();
  std::cout << "admitted calls during the flood: " << (*r)["value"]["calls"] << ", slowest round trip "
            << (*r)["value"]["worst"] << " ms\n";
  // A stall guard, not a speed target: parsing the flood before judging its key holds the admitted
  // page's calls for seconds; carrying it costs the engine a few milliseconds a message (with
  // pauses for its garbage collector, which has the frame's forty large strings to free; on a busy
  // machine one call once took close to two seconds, most likely such a pause). Under a sanitizer every
  // allocation of the engine runs through the sanitizer's allocator, and the guard would measure that.
  if (!k_sanitized) {
    EXPECT_LT((*r)["value"]["worst"].get<double>(), 3000.0);
  }
  EXPECT_GE((*r)["value"]["calls"].get<int>(), 1);
  EXPECT_FALSE(inside.reports().wait_tag("bad", 1ms));
  EXPECT_EQ(s.calls(), "");
}

// Calls the shell's own script sends but the native side cannot take fail with their reason.
TEST(bridge_attacks, malformed_calls_fail_with_their_reason) {
  page_server server;
  server.page("/", call_page(server, R"(
    (async function () {
      var deep = {}; for (var i = 0; i < 100; i++) deep = [deep];
      report('results', [
        await call('\ud800'),
        await call('a', {x: deep}),
        await call('a', {s: 'x'.repeat(16 * 1024 * 1024)}),
        await call(''),
        await call('a'.repeat(257)),
        await call('app.name'),
      ]);
    })();)"));
  app_process app(launch_options{server.origin() + "/", {}, true});
  auto r = server.reports().wait_tag("results");
  ASSERT_TRUE(r) << app.stderr_text();
  const auto failed = [](const char* text) { return nlohmann::json{{"ok", false}, {"error", text}}; };
  const nlohmann::json expected = {
      failed("invalid call: lone surrogate in a string"),
      failed("invalid call: nesting deeper than 64"),
      failed("invalid call: larger than 16 MiB"),
      failed("invalid call: empty command name"),
      failed("invalid call: command name longer than 256 bytes"),
      {{"ok", true}, {"value", "KOVA"}},
  };
  EXPECT_EQ((*r)["value"], expected);
}

}  // namespace
}  // namespace e2e
