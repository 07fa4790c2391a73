// The compiled-in application as a page sees it: the desktop marker globals, the global script
// interface in top frames only, the asset origin, and the window's default icon.
#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

// The first script of the page records what it finds before anything else runs.
const char* const k_first_script = R"(<script>
var first = {desktop: window.__KOVA_DESKTOP__, version: window.__KOVA_DESKTOP_VERSION__,
             webshell: typeof window.__WEBSHELL__};
</script>)";

// Needs `first` from k_first_script and `report` from report_script, so both must come earlier in
// the page. Object.keys and for-in see only enumerable properties, so `listed` stays empty while
// the globals are hidden from enumeration. The two plain assignments run in sloppy mode, where
// writing a read-only property fails silently; the same write under 'use strict' must throw a
// TypeError. The descriptors are taken in the final report, after the assignments, the delete and
// the redefinition have been tried, so they also show that none of these changed the attributes.
const char* const k_checks = R"(<script>
function descriptor(name) {
  var d = Object.getOwnPropertyDescriptor(window, name);
  return d && {writable: d.writable, enumerable: d.enumerable, configurable: d.configurable};
}
var listed = Object.keys(window).filter(function (k) { return k.indexOf('__KOVA') === 0; });
for (var k in window) { if (k.indexOf('__KOVA') === 0) listed.push(k); }
window.__KOVA_DESKTOP__ = false;
window.__KOVA_DESKTOP_VERSION__ = '9.9.9';
var strictThrows = (function () { 'use strict';
  try { window.__KOVA_DESKTOP_VERSION__ = 'x'; return false; } catch (e) { return e instanceof TypeError; } })();
var deleted = delete window.__KOVA_DESKTOP__;
var redefineThrows = false;
try { Object.defineProperty(window, '__KOVA_DESKTOP__', {value: 1}); } catch (e) { redefineThrows = e instanceof TypeError; }
Object.prototype.kovaExtended = 42;
report('top', {first: first, desktop: descriptor('__KOVA_DESKTOP__'), version: descriptor('__KOVA_DESKTOP_VERSION__'),
  listed: listed, afterAssign: [window.__KOVA_DESKTOP__, window.__KOVA_DESKTOP_VERSION__], strictThrows: strictThrows,
  deleted: deleted, redefineThrows: redefineThrows, prototypeExtended: ({}).kovaExtended === 42});
</script>)";

// `report_to` is the origin that collects the report and may differ from the origin the page is
// loaded from. `tag` is pasted unescaped into a single-quoted script string, so it must contain no
// quote or backslash.
std::string frame_page(const std::string& report_to, const std::string& tag) {
  return std::string("<!DOCTYPE html>") + k_first_script + report_script(report_to) + "<script>report('" +
         tag +
         "', {first: first, channel: typeof (window.webkit && "
         "window.webkit.messageHandlers.webshell)});</script>";
}

TEST(page_integration, marker_globals_and_global_script_interface_in_top_frames_only) {
  page_server server;
  const std::string port = std::to_string(server.port());
  // Same server and port under another host name. Origins are compared by host text, so this one
  // is cross-origin to server.origin() without a second server.
  const std::string other = "http://localhost:" + port;
  // The iframes come after k_checks, so the top document has tried to alter its own globals before
  // either frame is parsed.
  server.page("/top", std::string("<!DOCTYPE html>") + k_first_script + report_script(server.origin()) +
                          k_checks + "<iframe src='/frame'></iframe><iframe src='" + other +
                          "/frame-x'></iframe>");
  server.page("/frame", frame_page(server.origin(), "same-origin-frame"));
  server.page("/frame-x", frame_page(server.origin(), "cross-origin-frame"));
  server.page("/other", frame_page(server.origin(), "navigated"));

  app_process app(launch_options{server.origin() + "/top", {}, false});
  auto top = server.reports().wait_tag("top");
  // Stops the test here when no report came, since the lines below dereference the result.
  ASSERT_TRUE(top) << app.stderr_text();
  auto v = (*top)["value"];
  EXPECT_EQ(v["first"]["desktop"], true);
  EXPECT_EQ(v["first"]["version"], "0.1.0");
  EXPECT_EQ(v["first"]["webshell"], "object");
  const nlohmann::json locked = {{"writable", false}, {"enumerable", false}, {"configurable", false}};
  EXPECT_EQ(v["desktop"], locked);
  EXPECT_EQ(v["version"], locked);
  // An explicit empty array is needed: a default-constructed json is null and would not equal [].
  EXPECT_EQ(v["listed"], nlohmann::json::array());
  // The values written were false and '9.9.9'; reading back true and "0.1.0" shows that both
  // writes were ignored.
  EXPECT_EQ(v["afterAssign"], nlohmann::json::array({true, "0.1.0"}));
  EXPECT_EQ(v["strictThrows"], true);
  EXPECT_EQ(v["deleted"], false);
  EXPECT_EQ(v["redefineThrows"], true);
  // Built-in prototypes must stay extensible for pages: a property added to Object.prototype shows
  // up on a fresh object.
  EXPECT_EQ(v["prototypeExtended"], true);

  for (const char* tag : {"same-origin-frame", "cross-origin-frame"}) {
    auto frame = server.reports().wait_tag(tag);
    ASSERT_TRUE(frame) << tag;
    // An undefined value has no JSON form, so its key drops out of the report and operator[]
    // yields null. `webshell` differs because typeof gives the string "undefined", which survives.
    EXPECT_TRUE((*frame)["value"]["first"]["desktop"].is_null()) << tag << " " << frame->dump();
    EXPECT_TRUE((*frame)["value"]["first"]["version"].is_null()) << tag;
    EXPECT_EQ((*frame)["value"]["first"]["webshell"], "undefined") << tag;
  }
}

TEST(page_integration, a_document_of_another_origin_gets_the_globals_after_navigation) {
  page_server server;
  const std::string other = "http://localhost:" + std::to_string(server.port());
  // Navigation waits for the report's promise, so leaving the page cannot cancel the request. The
  // target differs from the start page only in host name, which is enough to change the origin.
  server.page("/start",
              std::string("<!DOCTYPE html>") + report_script(server.origin()) +
                  "<script>report('start', window.__KOVA_DESKTOP__).then(function () { location.href = '" +
                  other + "/other'; });</script>");
  server.page("/other", frame_page(server.origin(), "navigated"));
  app_process app(launch_options{server.origin() + "/start", {}, false});
  auto nav = server.reports().wait_tag("navigated");
  ASSERT_TRUE(nav) << app.stderr_text();
  EXPECT_EQ((*nav)["value"]["first"]["desktop"], true);
  EXPECT_EQ((*nav)["value"]["first"]["version"], "0.1.0");
  EXPECT_EQ((*nav)["value"]["first"]["webshell"], "object");
}

TEST(asset_origin, every_path_yields_the_placeholder_page_and_it_may_call_the_command) {
  page_server server;
  const std::string dir = make_temp_dir("assets");
  // The test build's extra script runs in the placeholder page, which has no script of its own.
  const std::string script =
      "window.addEventListener('load', async function () {"
      "  var out = {title: document.title, text: document.body.textContent, contentType: "
      "document.contentType,"
      "             before: performance.getEntriesByType('resource').length, paths: {}};"
      "  for (const p of ['/', '/index.html', '/no/such/path']) {"
      "    const r = await fetch(p);"
      "    const b = new Uint8Array(await r.arrayBuffer());"
      "    out.paths[p] = {status: r.status, type: r.headers.get('content-type'),"
      "      csp: r.headers.get('content-security-policy'), length: b.length,"
      "      last: b[b.length - 1], text: new TextDecoder().decode(b)};"
      "  }"
      "  try { out.call = {ok: true, value: await __WEBSHELL__.core.invoke('install_desktop_update')}; }"
      "  catch (e) { out.call = {ok: false, error: String(e)}; }"
      "  fetch('" +
      server.origin() +
      "/report', {method: 'POST', body: JSON.stringify({tag: 'asset', value: out})});"
      "});";
  // The script posts its result itself with fetch, since the placeholder page has no report
  // function. Its load handler reads the resource count before its own fetches, which would
  // otherwise be counted.
  app_process app(launch_options{"webshell://localhost/",
                                 {{"KOVA_TEST_INIT_SCRIPT", script},
                                  {"KOVA_TEST_DOWNLOADER", "/bin/true"},
                                  {"KOVA_TEST_OPENER", "/bin/true"}},
                                 true});
  auto r = server.reports().wait_tag("asset");
  ASSERT_TRUE(r) << app.stderr_text();
  auto v = (*r)["value"];
  EXPECT_EQ(v["title"], "KOVA");
  EXPECT_NE(v["text"].get<std::string>().find("Starting KOVA\u2026"), std::string::npos);
  // Loading the page itself requested nothing further.
  EXPECT_EQ(v["before"], 0);
  // Filled by the first path, "/", then compared with the other two, so all three bodies must be
  // identical.
  std::string first_text;
  for (const char* p : {"/", "/index.html", "/no/such/path"}) {
    auto e = v["paths"][p];
    EXPECT_EQ(e["status"], 200) << p;
    EXPECT_EQ(e["type"], "text/html") << p;
    // headers.get returns null for a header that is absent.
    EXPECT_TRUE(e["csp"].is_null()) << p;
    // Counts bytes of the raw body, not characters: the ellipsis in the text alone takes three
    // bytes in UTF-8.
    EXPECT_EQ(e["length"], 160) << p;
    EXPECT_EQ(e["last"], 10) << p;  // ends with a line feed
    if (first_text.empty()) first_text = e["text"];
    EXPECT_EQ(e["text"], first_text) << p;
  }
  // The asset origin is admitted: the call reaches the installer, which refuses to download from
  // an application URL that is not http or https.
  EXPECT_EQ(v["call"], (nlohmann::json{{"ok", false}, {"error", "unsupported url"}}));
  EXPECT_EQ(v["contentType"], "text/html");
}

TEST(window_icon, the_window_carries_the_default_icon) {
  KOVA_E2E_SKIP_ON_WAYLAND(
      "a Wayland window carries no icon: the desktop takes it from the application's entry");
  page_server server;
  server.page("/", "<!DOCTYPE html><title>t</title>");
  app_process app(launch_options{server.origin() + "/", {}, false});
  const auto w = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(w) << app.stderr_text();
  std::vector<unsigned long> icon;
  // The icon may be set after the window appears, so an empty result means try again. On timeout
  // the vector stays empty and the size check below fails before any element is read.
  eventually(
      [&] {
        icon = window_icon(*w);
        return !icon.empty();
      },
      5s);
  // Layout is width, height, then one element per pixel, row by row: 2 + 1024 = 1026 elements.
  ASSERT_EQ(icon.size(), 2u + 32u * 32u);
  EXPECT_EQ(icon[0], 32u);
  EXPECT_EQ(icon[1], 32u);
  // ARGB: the corner is fully transparent, the centre opaque.
  EXPECT_EQ(icon[2] >> 24, 0u);
  // Row 16, column 16 is element 2 + 16 * 32 + 16 = 530. unsigned long can be wider than 32 bits,
  // so the mask keeps just the alpha byte after the shift.
  EXPECT_EQ((icon[2 + 16 * 32 + 16] >> 24) & 0xFF, 0xFFu);
}

}  // namespace
}  // namespace e2e
