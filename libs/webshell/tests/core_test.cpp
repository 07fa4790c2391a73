// Core pieces without a window: label globs, document origins, and replies answered once.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/core.hpp"
#include "fake_backend.hpp"
#include "webshell/detail/policy.hpp"

namespace {

TEST(glob_match, table) {
  struct glob_case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const glob_case cases[] = {
      {"main", "main", true}, {"main", "Main", false}, {"main", "main ", false},   {"main", "mai", false},
      {"*", "", true},        {"*", "anything", true}, {"m*", "main", true},       {"*n", "main", true},
      {"m?in", "main", true}, {"m?in", "min", false},  {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
      {"**", "x", true},      {"", "", true},          {"", "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(webshell::glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  // Long inputs stay linear: no exponential backtracking on many stars.
  EXPECT_FALSE(webshell::glob_match(std::string(50, '*') + "b", std::string(100000, 'a')));
}

// The origin the bridge expects a call to name is what the engine reports as location.origin.
TEST(document_origin, is_what_the_document_reports_as_its_origin) {
  struct origin_case {
    const char* url;
    const char* origin;
  };
  const origin_case cases[] = {
      {"http://127.0.0.1:8080/a?b#c", "http://127.0.0.1:8080"},
      {"https://app.kova.app/", "https://app.kova.app"},
      {"https://app.kova.app:443/x", "https://app.kova.app"},
      {"HTTP://LOCALHOST:80/", "http://localhost"},
      {"http://[::1]:9/", "http://[::1]:9"},
      {"webshell://localhost/", "webshell://localhost"},
      {"webshell://localhost/deep/path?q#f", "webshell://localhost"},
      {"about:blank", "null"},
      {"data:text/html,x", "null"},
      {"file:///etc/passwd", "null"},
      {"", "null"},
      {"not a url", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(webshell::detail::document_origin(c.url), c.origin) << c.url;
}

// Only the shell, or a document that is itself local, may send the window to the asset origin.
TEST(asset_navigation_allowed, only_the_shell_or_a_local_document_reaches_the_asset_origin) {
  struct navigation_case {
    const char* target;
    bool shell_started;
    bool committed_local;
    bool allowed;
  };
  const navigation_case cases[] = {
      {"webshell://localhost/", true, false, true},
      {"webshell://localhost/", false, true, true},
      {"webshell://localhost/", false, false, false},
      {"webshell://localhost/index.html?x#y", false, false, false},
      {"webshell://LOCALHOST/", false, false, true},  // an opaque host: not the asset origin, nothing served
      {"webshell://otherhost/", false, false, true},  // no asset origin: nothing is served there
      {"http://127.0.0.2:8080/", false, false, true},
      {"https://example.org/", false, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(webshell::detail::asset_navigation_allowed(c.target, c.shell_started, c.committed_local),
              c.allowed)
        << c.target << " shell " << c.shell_started << " local " << c.committed_local;
  }
}

// Where links go: only http, https, mailto and tel leave the shell, as one serialized URL.
TEST(route_link, table) {
  using kind = webshell::detail::link_route::kind;
  struct link_case {
    const char* target;
    bool new_window;
    kind route;
    const char* address;  // for kind::outside
  };
  const link_case cases[] = {
      {"HTTPS://Example.COM:443/a b?q=1#f", true, kind::outside, "https://example.com/a%20b?q=1#f"},
      {"http://127.0.0.1:8080/x", true, kind::outside, "http://127.0.0.1:8080/x"},
      {"https://example.com/", false, kind::window, ""},
      {"mailto:someone@example.com?subject=a b", false, kind::outside,
       "mailto:someone@example.com?subject=a%20b"},
      {"mailto:someone@example.com", true, kind::outside, "mailto:someone@example.com"},
      {"tel:+1-555-0100", false, kind::outside, "tel:+1-555-0100"},
      // Mail links keep the fields a message is written with, never files to attach.
      {"mailto:x@y?attach=/etc/passwd&attachment=~/.ssh/id_rsa&subject=Hi&Body=b&cc=c&bcc=d", false,
       kind::outside, "mailto:x@y?subject=Hi&Body=b&cc=c&bcc=d"},
      {"mailto:x@y?%61ttach=/etc/passwd&ATTACHMENT=%2Fetc&X-Attach=1", true, kind::outside, "mailto:x@y"},
      // What a client that splits the whole text on '&' (or decodes it first) reads as attach=.
      {"mailto:x@y?subject=s#&attach=/etc/passwd", false, kind::outside, "mailto:x@y?subject=s"},
      {"mailto:x@y#attach=/etc/passwd", false, kind::outside, "mailto:x@y"},
      {"mailto:x@y&attach=/etc/passwd?subject=s", false, kind::outside, "mailto:?subject=s"},
      {"mailto:x@y%3Fattach=/etc/passwd", false, kind::outside, "mailto:"},
      {"mailto:x@y?subject=a%26attach%3D/etc/passwd&body=b", false, kind::outside, "mailto:x@y?body=b"},
      {"mailto:x@y?subject=Q%26A&body=a%26subject%3Db", false, kind::outside,
       "mailto:x@y?subject=Q%26A&body=a%26subject%3Db"},
      {"mailto:?to=x@y&in-reply-to=%3Cid%3E&subject", false, kind::outside,
       "mailto:?to=x@y&in-reply-to=%3Cid%3E&subject"},
      {"file:///etc/passwd", true, kind::refused, ""},
      {"file:///etc/passwd", false, kind::window, ""},  // the engine refuses it to remote pages itself
      {"about:blank", false, kind::window, ""},
      {"about:blank", true, kind::refused, ""},
      {"webshell://localhost/", true, kind::refused, ""},
      {"javascript:alert(1)", true, kind::refused, ""},
      {"kova-custom:open?x=1", false, kind::refused, ""},
      {"kova-custom:open?x=1", true, kind::refused, ""},
      {"smb://server/share", true, kind::refused, ""},
      {"not a url", true, kind::refused, ""},
      {"", false, kind::refused, ""},
  };
  for (const auto& c : cases) {
    const auto r = webshell::detail::route_link(c.target, c.new_window);
    EXPECT_EQ(r.route, c.route) << c.target << (c.new_window ? " (new window)" : "");
    EXPECT_EQ(r.address, c.address) << c.target;
  }
}

// A reply answered, or dropped unanswered, on a worker thread settles the page's call exactly once,
// and the deliver function (which holds engine objects in the backends) runs and is released on
// the main thread only.
TEST(reply, settles_once_on_the_main_thread_from_a_worker) {
  struct release_probe {
    std::thread::id* released_on;
    ~release_probe() { *released_on = std::this_thread::get_id(); }
  };
  for (const bool answer : {true, false}) {
    std::vector<std::string> delivered;
    std::thread::id delivered_on;
    std::thread::id released_on;
    {
      auto probe = std::make_shared<release_probe>(release_probe{&released_on});
      webshell::detail::deliver_fn deliver = [probe = std::move(probe), &delivered,
                                              &delivered_on](std::string e) {
        delivered.push_back(std::move(e));
        delivered_on = std::this_thread::get_id();
      };
      webshell::reply r(std::make_shared<webshell::detail::reply_state>(std::move(deliver)));
      std::thread([r = std::move(r), answer]() mutable {
        if (answer) {
          r.resolve(7);
          r.resolve(8);  // a second answer is ignored
        }
      }).join();
    }
    EXPECT_TRUE(delivered.empty()) << "delivered before the main loop ran";
    webshell::detail::fake::run_posted();
    ASSERT_EQ(delivered.size(), 1u) << answer;
    EXPECT_EQ(delivered[0], answer ? R"({"ok":true,"value":7})"
                                   : R"({"error":"command dropped without a reply","ok":false})");
    EXPECT_EQ(delivered_on, std::this_thread::get_id());
    EXPECT_EQ(released_on, std::this_thread::get_id());
  }
}

// A later start's hand-over carries the launcher's activation token, and only what passes for one.
TEST(hand_over, carries_the_launchers_token_when_it_is_one) {
  using namespace webshell::detail;
  struct token_case {
    const char* xdg;         // XDG_ACTIVATION_TOKEN, or null
    const char* startup_id;  // DESKTOP_STARTUP_ID, or null
    const char* sent;        // the hand-over line
  };
  const std::string longest(255, 'x');
  const token_case cases[] = {
      {nullptr, nullptr, "activate\n"},
      {"wl-token_1", nullptr, "activate wl-token_1\n"},
      {nullptr, "host-1234-0_TIME5678", "activate host-1234-0_TIME5678\n"},
      {"wl", "x11", "activate wl\n"},
      {"", "x11", "activate x11\n"},
      {"two words", nullptr, "activate\n"},
      {"a\nactivate b", nullptr, "activate\n"},
      {"\xc3\xa4", nullptr, "activate\n"},
  };
  for (const auto& c : cases) {
    const std::string line = hand_over_message(launch_token(c.xdg, c.startup_id));
    EXPECT_EQ(line, c.sent);
    ASSERT_LE(line.size(), k_max_hand_over);
    const auto read = read_hand_over(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(read) << line;
    EXPECT_EQ(hand_over_message(*read), line);
  }
  EXPECT_EQ(hand_over_message(launch_token(longest.c_str(), nullptr)).size(), k_max_hand_over);
  EXPECT_EQ(launch_token((longest + "x").c_str(), nullptr), "");
  for (const char* not_one :
       {"", "activat", "activate ", "activatex", "activate a b", "activate\t a", "hello", "activate \x01"}) {
    EXPECT_EQ(read_hand_over(not_one), std::nullopt) << not_one;
  }
}

// The hand-over's token goes to the application's first window that is not a popup.
TEST(hand_over, presents_the_first_window_with_the_token) {
  using namespace webshell::detail;
  fake::application app;
  fake::window main_window(app.state);
  fake::window popup(app.state, "popup", &main_window.core);
  main_window.take();
  popup.take();
  app_activated(app.state, "token-1");
  EXPECT_EQ(main_window.take(), (std::vector<std::string>{"present with token-1"}));
  EXPECT_TRUE(popup.take().empty());
  app_activated(app.state, "");
  EXPECT_EQ(main_window.take(), (std::vector<std::string>{"present"}));
}

// Which scripts a window gets, in which frames and world, by what its engine lacks: the same list
// for every backend, which installs exactly it.
TEST(window_scripts, by_what_the_engine_lacks) {
  using webshell::detail::engine_gaps;
  using webshell::detail::window_script;
  webshell::detail::fake::application app;
  const std::vector<webshell::init_script> own = {{"/* own top */", true}, {"/* own all */", false}};
  // What each script is, by a word of its source.
  const auto kind = [&](const window_script& s) -> std::string {
    for (const auto& [word, name] :
         std::vector<std::pair<std::string, std::string>>{{"__WEBSHELL__", "global"},
                                                          {"refused in a frame of another origin", "frames"},
                                                          {"webshell_notifications", "notifications"},
                                                          {"webshell_permissions", "permissions"},
                                                          {"webshellPrint", "print"},
                                                          {"webshell_badge", "badge"},
                                                          {"webshell_menu", "menu target"},
                                                          {"webshell_console", "console"},
                                                          {"/* own top */", "first own"},
                                                          {"/* own all */", "second own"}}) {
      if (s.source.find(word) != std::string::npos) return name;
    }
    return "?";
  };
  const std::string guard = webshell::detail::window_only_script("").substr(0, 20);
  const auto describe = [&](const std::vector<window_script>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) {
      out.push_back(kind(s) + (s.all_frames ? " all" : " top") + (s.shell_world ? " shell" : " page") +
                    (s.source.rfind(guard, 0) == 0 ? " guarded" : ""));
    }
    return out;
  };
  const engine_gaps linux_gaps{.popups_share_scripts = true, .no_permission_frames = true};
  const engine_gaps mac_gaps{.no_page_notifications = true,
                             .no_permission_answers = true,
                             .no_print_event = true,
                             .no_menu_target = true};
  std::vector<std::string> linux_list = {"global top page guarded", "frames all page guarded",
                                         "badge top page guarded"};
  std::vector<std::string> mac_list = {"global top page", "notifications top page", "badge top page",
                                       "permissions all page", "print top page"};
#ifdef WEBSHELL_DEVELOPER_TOOLS
  linux_list.emplace_back("console all page guarded");
  mac_list.emplace_back("console all page");
#endif
  linux_list.insert(linux_list.end(), {"first own top page guarded", "second own all page guarded"});
  mac_list.insert(mac_list.end(), {"first own top page", "second own all page", "menu target all shell"});
  EXPECT_EQ(describe(webshell::detail::window_scripts(app.state, own, linux_gaps)), linux_list);
  EXPECT_EQ(describe(webshell::detail::window_scripts(app.state, own, mac_gaps)), mac_list);
  // A popup gets none of the window's.
  EXPECT_TRUE(webshell::detail::popup_scripts(linux_gaps).empty());
  EXPECT_EQ(describe(webshell::detail::popup_scripts(mac_gaps)),
            (std::vector<std::string>{"menu target all shell"}));
  // The find bar's scripts where the engine counts nothing.
  EXPECT_NE(webshell::detail::find_count_script().find("count <= 1000"), std::string::npos);
  EXPECT_NE(webshell::detail::find_start_script().find("collapseToStart"), std::string::npos);
}

}  // namespace

#ifdef WEBSHELL_DEVELOPER_TOOLS
// A console line cannot move the terminal's cursor, colour what follows or start a line of its own.
TEST(console_line, shows_controls_as_question_marks) {
  EXPECT_EQ(webshell::detail::console_line("log: a\x1b[2Jb\rc\n\x7f\xc2\x9b"
                                           "31m\xc3\xa4\xff"),
            "[console] log: a?[2Jb?c???31m\xc3\xa4?\n");
}
#endif

// Remembered answers go to an engine that applies them itself only for origins whose pages the
// policy admits: an answer for a refused origin in the file is none the user gave.
TEST(admitted_origins, only_the_policys_origins_are_kept) {
  webshell::detail::fake::application app;
  const std::vector<std::string> origins = {"http://127.0.0.1:8080", "http://127.0.0.2:8080",
                                            "https://evil.example", "http://127.0.0.1:9/"};
  EXPECT_EQ(webshell::detail::admitted_origins(app.state, origins),
            (std::vector<std::string>{"http://127.0.0.1:8080"}));
}
