// The shell's keys in the real program: the page gets each one first and the shell acts only on
// what the page leaves; a page the access policy admits to nothing cannot keep one from the shell.
#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

struct shell_key {
  const char* typed;  // as xdotool names it
  const char* seen;   // as the page names it (see k_page)
};
// Every key of the shell's on Linux.
constexpr shell_key k_keys[] = {
    {"ctrl+p", "ctrl+p"},
    {"ctrl+f", "ctrl+f"},
    {"ctrl+r", "ctrl+r"},
    {"ctrl+shift+r", "ctrl+shift+r"},
    {"F5", "F5"},
    {"shift+F5", "shift+F5"},
    {"F11", "F11"},
    {"alt+Left", "alt+ArrowLeft"},
    {"alt+Right", "alt+ArrowRight"},
    {"ctrl+z", "ctrl+z"},
    {"ctrl+y", "ctrl+y"},
    {"ctrl+shift+z", "ctrl+shift+z"},
    {"F3", "F3"},
    {"shift+F3", "shift+F3"},
    {"ctrl+g", "ctrl+g"},
    {"ctrl+shift+g", "ctrl+shift+g"},
    {"ctrl+w", "ctrl+w"},
    {"ctrl+q", "ctrl+q"},
};

// A page whose text field has the keyboard, that reports "ready" with its path each time it is
// shown, every key press (modifiers first, as "ctrl+shift+r") as "key", and what the field holds as
// "typed". With ?take it takes every key of the shell's: a capturing listener calls preventDefault
// on every key with Ctrl or Alt and every key that types no character.
// Its reports are kept alive: a key's report goes out even when the shell's action leaves the page.
std::string keys_page(const page_server& server) {
  return "<!DOCTYPE html><title>t</title><script>function report(tag, value) { fetch('" + server.origin() +
         "/report', {method: 'POST', keepalive: true, body: JSON.stringify({tag: tag, value: value})}); }"
         "</script>" +
         R"(
<textarea id=go></textarea>
<script>
var take = location.search === '?take';
var go = document.getElementById('go');
go.focus();
addEventListener('keydown', function (e) {
  if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return;
  if (take && (e.ctrlKey || e.altKey || e.key.length > 1)) e.preventDefault();
  var name = (e.ctrlKey ? 'ctrl+' : '') + (e.altKey ? 'alt+' : '') + (e.shiftKey ? 'shift+' : '') +
             (e.key.length === 1 ? e.key.toLowerCase() : e.key);
  report('key', name);
}, true);
go.addEventListener('input', function () { report('typed', go.value); });
addEventListener('pageshow', function () { report('ready', location.pathname + location.search); });
</script>)";
}

int count_tag(page_server& server, const std::string& tag) {
  int n = 0;
  for (const auto& r : server.reports().all()) n += r.value("tag", "") == tag ? 1 : 0;
  return n;
}

bool reported(page_server& server, const std::string& tag, const std::string& value, int nth = 1) {
  return server.reports()
      .wait_for([&, seen = 0](const nlohmann::json& r) mutable {
        return r.value("tag", "") == tag && r["value"] == value && ++seen == nth;
      })
      .has_value();
}

// A page whose link to `target` has the keyboard, that reports "ready" with its path when shown.
std::string first_page(const page_server& server, const std::string& target) {
  return "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) + "<a id=next href='" + target +
         "'>next</a><script>document.getElementById('next').focus();"
         "addEventListener('pageshow', function () { report('ready', location.pathname); });</script>";
}

// The program on the page at /one, which the user leaves for `second` on the server at `host`, so
// that there is a page to go back to.
struct on_second_page {
  page_server app_server;
  page_server server;
  std::unique_ptr<app_process> app;
  unsigned long window = 0;
  explicit on_second_page(const std::string& second, const std::string& host = "127.0.0.1") : server(host) {
    app_server.page("/one", first_page(app_server, server.origin() + second));
    server.page("/two", keys_page(server));
  }
  // Starts the program and follows the link; whether the second page is shown.
  bool start() {
    app = std::make_unique<app_process>(launch_options{app_server.origin() + "/one", {}, false});
    window = find_window(app->pid(), "KOVA").value_or(0);
    if (window == 0 || !reported(app_server, "ready", "/one")) return false;
    // On a busy machine the key can arrive before the page has the keyboard; pressed again on the
    // second page, Return only types a new line.
    for (int i = 0; i < 10; ++i) {
      send_keys(window, "Return");
      if (server.reports().wait_for([](const nlohmann::json& r) { return r.value("tag", "") == "ready"; },
                                    std::chrono::seconds(5)))
        return true;
    }
    return false;
  }
};

// A page that takes every key gets each one first, and the shell does nothing with it: no print
// dialog, no find bar (which would take the keys that follow), no reload, no going back, no undo of
// the page's text, the window stays and the program runs on.
TEST(keys, a_page_that_takes_every_key_gets_each_one_and_the_shell_does_nothing) {
  on_second_page s("/two?take");
  ASSERT_TRUE(s.start()) << (s.app ? s.app->stderr_text() : "");
  send_keys(s.window, "a");
  ASSERT_TRUE(reported(s.server, "typed", "a")) << s.app->stderr_text();
  for (const auto& k : k_keys) {
    send_keys(s.window, k.typed);
    EXPECT_TRUE(reported(s.server, "key", k.seen)) << k.typed << " did not reach the page first";
  }
  // A last key that the page reports: whatever the keys before set off has happened by then.
  send_keys(s.window, "b");
  ASSERT_TRUE(reported(s.server, "typed", "ab")) << "the text field lost the keyboard";
  EXPECT_EQ(count_tag(s.server, "ready"), 1) << "the page was reloaded or left";
  EXPECT_EQ(count_tag(s.app_server, "ready"), 1) << "the window went back";
  EXPECT_EQ(count_tag(s.server, "typed"), 2) << "the shell undid or redid the page's text";
  EXPECT_EQ(count_windows(s.app->pid()), 1) << "a dialog opened";
  EXPECT_FALSE(s.app->wait_exit(std::chrono::milliseconds(0))) << "the program ended";
}

// A page that leaves the keys gets each one, and then the shell acts: Ctrl+Z undoes in the text
// field, Ctrl+R reloads, Alt+Left goes back, Ctrl+Q quits.
TEST(keys, a_page_that_leaves_the_keys_gets_the_shells_actions) {
  on_second_page s("/two");
  ASSERT_TRUE(s.start()) << (s.app ? s.app->stderr_text() : "");
  send_keys(s.window, "a");
  ASSERT_TRUE(reported(s.server, "typed", "a")) << s.app->stderr_text();
  send_keys(s.window, "ctrl+z");
  EXPECT_TRUE(reported(s.server, "key", "ctrl+z"));
  EXPECT_TRUE(reported(s.server, "typed", "")) << "Ctrl+Z did not undo";
  send_keys(s.window, "ctrl+r");
  EXPECT_TRUE(reported(s.server, "key", "ctrl+r"));
  EXPECT_TRUE(reported(s.server, "ready", "/two", 2)) << "Ctrl+R did not reload";
  send_keys(s.window, "F5");
  EXPECT_TRUE(reported(s.server, "ready", "/two", 3)) << "F5 did not reload";
  // Once back, Alt+Left does nothing more: it is pressed again should the window have missed it.
  bool back = false;
  for (int i = 0; i < 10 && !back; ++i) {
    send_keys(s.window, "alt+Left");
    back =
        s.app_server.reports()
            .wait_for(
                [seen = 0](const nlohmann::json& r) mutable { return r["value"] == "/one" && ++seen == 2; },
                std::chrono::seconds(5))
            .has_value();
  }
  EXPECT_TRUE(back) << "Alt+Left did not go back";
  EXPECT_TRUE(reported(s.server, "key", "alt+ArrowLeft"));
  send_keys(s.window, "ctrl+q");
  EXPECT_EQ(s.app->wait_exit(), 0) << "Ctrl+Q did not quit\n" << s.app->stderr_text();
}

// A page the access policy admits to nothing (another address than the application's) that
// takes every key cannot keep Ctrl+Q: the program ends, and the page never sees the key.
TEST(keys, a_refused_page_cannot_keep_ctrl_q_from_quitting) {
  on_second_page s("/two?take", "127.0.0.2");
  ASSERT_TRUE(s.start()) << (s.app ? s.app->stderr_text() : "");
  send_keys(s.window, "a");
  ASSERT_TRUE(reported(s.server, "key", "a")) << "the refused page has the keyboard";
  send_keys(s.window, "ctrl+q");
  EXPECT_EQ(s.app->wait_exit(), 0) << "the refused page kept Ctrl+Q\n" << s.app->stderr_text();
  EXPECT_EQ(count_tag(s.server, "key"), 1) << "the refused page saw Ctrl+Q before the shell";
}

}  // namespace
}  // namespace e2e
