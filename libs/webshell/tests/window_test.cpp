// Each window's behaviour, driven by the events a backend reports and checked by what the core asks
// of the window and of the application, on the fake backend: no toolkit, no display.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_backend.hpp"

namespace {

using namespace std::chrono_literals;
using webshell::detail::dialog_kind;
using webshell::detail::download_request;
using webshell::detail::load_failure;
using webshell::detail::navigation_request;
using webshell::detail::new_window_verdict;
using webshell::detail::window_core;
namespace fake = webshell::detail::fake;
using actions = std::vector<std::string>;

using fake::play;
using fake::step;

step navigate(const char* what, std::string target, bool allowed, bool gesture = false) {
  return {what,
          [target, allowed, gesture](window_core& c) {
            EXPECT_EQ(c.navigation_requested({target, gesture, true}), allowed) << target;
          },
          {}};
}

step commit(const char* what, std::string url, actions window = {}, bool error_page = false) {
  return {what, [url, error_page](window_core& c) { c.committed(url, error_page); }, std::move(window)};
}

// Failed loads: the error page, retries after 2 s doubling up to a minute, at once when the network
// returns and on Reload; the first failure starts watching the network; any other document ends it.
TEST(window_recovery, failed_loads_show_the_error_page_and_retry_with_back_off) {
  fake::application app;
  fake::window w(app.state);
  // Nothing to retry before anything failed.
  w.core.network_back();
  EXPECT_TRUE(w.take().empty());
  const std::string site = "http://127.0.0.1:8080/";
  const auto fail = [&](load_failure why) { return [&, why](window_core& c) { c.load_failed(why, site); }; };
  std::vector<step> steps = {
      {"the shell opens the address", [&](window_core& c) { c.open(site); }, {"load " + site}},
      navigate("the shell's own load", site, true),
      {"it fails", fail(load_failure::cannot_connect), {"error " + site, "retry 2000"}, {"watch network"}},
      commit("the error page commits", site, {}, true),
      {"the timer fires",
       [](window_core& c) { c.timer_due(webshell::detail::window_timer::retry); },
       {"retry 0", "load " + site}},
      navigate("the retry is the shell's", site, true),
      {"it fails again", fail(load_failure::cannot_connect), {"error " + site, "retry 4000"}},
      {"the network comes back while the error page shows",
       [](window_core& c) { c.network_back(); },
       {"retry 0", "load " + site}},
      {"it fails", fail(load_failure::offline), {"error " + site, "retry 8000"}},
      commit("the error page commits", site, {}, true),
      {"Reload is Retry", [](window_core& c) { c.reload_requested(); }, {"retry 0", "load " + site}},
  };
  play(w, steps);
  // Later failures wait longer, never more than a minute.
  for (const unsigned expected : {16u, 32u, 60u, 60u}) {
    w.core.load_failed(load_failure::other, site);
    EXPECT_EQ(w.take(), (actions{"error " + site, "retry " + std::to_string(expected * 1000)}));
  }
  EXPECT_TRUE(fake::take_app_actions().empty()) << "the network is watched once";
  play(w,
       {
           commit("the error page commits", site, {}, true),
           commit("the server answers at last", site, {"retry 0"}),
           {"Reload now reloads", [](window_core& c) { c.reload_requested(); }, {"reload"}},
           {"a new failure starts at 2 s again", fail(load_failure::other), {"error " + site, "retry 2000"}},
       });
  EXPECT_NE(w.last_error_page.find("Loading failed"), std::string::npos) << w.last_error_page;
}

// A crashed web process is reloaded once; a second crash before a document loaded normally shows
// the error page; a normal load forgives earlier crashes.
TEST(window_recovery, a_crash_is_reloaded_once_and_a_second_one_shows_the_error_page) {
  fake::application app;
  fake::window w(app.state);
  const std::string site = "http://127.0.0.1:8080/app";
  const auto crash = [](window_core& c) { c.web_process_ended(); };
  const auto finish = [](window_core& c) { c.load_finished(); };
  play(w,
       {
           {"open", [&](window_core& c) { c.open(site); }, {"load " + site}},
           navigate("the shell's load", site, true),
           commit("the page", site),
           {"it loads", finish, {}},
           {"the web process crashes", crash, {"reload"}},
           navigate("the reload is the shell's", site, true),
           commit("the page again", site),
           {"the reload finishes", finish, {}},
           {"a second crash before a normal load", crash, {"error " + site, "retry 2000"}, {"watch network"}},
           commit("the error page", site, {}, true),
           {"a third crash keeps the error page", crash, {"error " + site, "retry 4000"}},
           commit("the error page", site, {}, true),
           {"the retry",
            [](window_core& c) { c.timer_due(webshell::detail::window_timer::retry); },
            {"retry 0", "load " + site}},
           navigate("the retry is the shell's", site, true),
           commit("the page", site, {"retry 0"}),
           {"it loads normally", finish, {}},
           {"a crash after a normal load reloads again", crash, {"reload"}},
       });
  EXPECT_NE(w.last_error_page.find("stopped working"), std::string::npos);
}

// A crash before anything committed (the engine would have no document to reload) starts the
// shell's first load again.
TEST(window_recovery, a_crash_before_the_first_commit_loads_the_address_again) {
  fake::application app;
  fake::window w(app.state);
  const std::string site = "http://127.0.0.1:8080/app";
  play(w, {
              {"open", [&](window_core& c) { c.open(site); }, {"load " + site}},
              navigate("the shell's load", site, true),
              {"the web process crashes", [](window_core& c) { c.web_process_ended(); }, {"load " + site}},
              navigate("the load again is the shell's", site, true),
              commit("the page", site),
          });
}

// Where a navigation may go, and what leaves the shell on the way: by the shell's own load, the
// committed document being local or not, and the user's gesture.
TEST(window_navigation, verdicts_table) {
  struct navigation_case {
    const char* what;
    const char* committed;  // nullptr: the shell opens `target` itself
    const char* target;
    bool gesture;
    bool input;  // the user pressed a key or a button just before
    bool allowed;
    const char* opened;  // handed to the desktop, or nullptr
  };
  const navigation_case cases[] = {
      {"the shell's own load of the asset origin", nullptr, "webshell://localhost/", false, false, true,
       nullptr},
      {"a remote page to the asset origin", "http://127.0.0.2:8080/", "webshell://localhost/", true, true,
       false, nullptr},
      {"a remote page to another path there", "http://127.0.0.2:8080/", "webshell://localhost/x?y#z", false,
       false, false, nullptr},
      {"a local page within the asset origin", "webshell://localhost/", "webshell://localhost/b", false,
       false, true, nullptr},
      {"a remote page elsewhere on the web", "http://127.0.0.2:8080/", "https://example.com/", false, false,
       true, nullptr},
      {"a mail link the user followed", "http://127.0.0.1:8080/", "mailto:a@example.com", true, true, false,
       "mailto:a@example.com"},
      {"a mail link the page followed", "http://127.0.0.1:8080/", "mailto:a@example.com", false, false, false,
       nullptr},
      {"the engine's gesture without the user's input", "http://127.0.0.1:8080/", "tel:+1555", true, false,
       false, nullptr},
      {"a web page to a file (a file dropped on it)", "http://127.0.0.1:8080/", "file:///etc/passwd", true,
       true, false, nullptr},
      {"a local file to another", "file:///home/u/site/index.html", "file:///home/u/site/b.html", true, true,
       true, nullptr},
      {"the shell's own load of a file", nullptr, "file:///home/u/site/index.html", false, false, true,
       nullptr},
      {"another program's scheme", "http://127.0.0.1:8080/", "kova-custom:x", true, true, false, nullptr},
      {"javascript", "http://127.0.0.1:8080/", "javascript:alert(1)", true, true, false, nullptr},
      {"an address that does not parse", "http://127.0.0.1:8080/", "http://[::1", true, true, false, nullptr},
  };
  for (const auto& c : cases) {
    fake::application app;
    fake::window w(app.state);
    if (c.committed == nullptr) {
      w.core.open(c.target);
    } else {
      w.show(c.committed);
    }
    w.take();
    if (c.input) webshell::detail::app_user_input(app.state);
    EXPECT_EQ(w.core.navigation_requested({c.target, c.gesture, true}), c.allowed) << c.what;
    actions expected;
    if (c.opened != nullptr) expected.push_back(std::string("open ") + c.opened);
    EXPECT_EQ(fake::take_app_actions(), expected) << c.what;
  }
}

// A document is local only when the navigation that led to it was judged local; the committed
// origin follows same-document changes of the path, never a provisional navigation's target.
TEST(window_navigation, the_committed_document_is_what_the_bridge_judges) {
  fake::application app;
  fake::window w(app.state);
  w.core.open("webshell://localhost/");
  ASSERT_TRUE(w.core.navigation_requested({"webshell://localhost/", false, true}));
  w.core.committed("webshell://localhost/", false);
  EXPECT_TRUE(w.core.site().local);
  EXPECT_EQ(w.core.site().committed_origin, "webshell://localhost");

  ASSERT_TRUE(w.core.navigation_requested({"http://127.0.0.1:9/", false, true}));
  w.core.load_started();
  w.core.address_changed("http://127.0.0.1:9/");  // the provisional target, not the document
  EXPECT_EQ(w.core.site().committed_url, "webshell://localhost/");
  w.core.committed("http://127.0.0.1:9/", false);
  EXPECT_FALSE(w.core.site().local);
  w.core.address_changed("http://127.0.0.1:9/next#x");
  EXPECT_EQ(w.core.site().committed_url, "http://127.0.0.1:9/next#x");
  w.core.address_changed("http://127.0.0.2:9/");  // another origin: not a same-document change
  EXPECT_EQ(w.core.site().committed_url, "http://127.0.0.1:9/next#x");

  // An asset-origin document the engine committed without asking is not local.
  w.core.committed("webshell://localhost/", false);
  EXPECT_FALSE(w.core.site().local);
  // The error page and a crashed process: no document speaks for the window.
  w.core.committed("http://127.0.0.1:9/", true);
  EXPECT_EQ(w.core.site().committed_origin, "");
  w.core.committed("http://127.0.0.1:9/", false);
  w.core.web_process_ended();
  EXPECT_EQ(w.core.site().committed_origin, "");
}

// New windows open nothing in the shell: web addresses go to the user's browser, once per real
// input of the user and only shortly after it.
TEST(window_navigation, one_input_hands_one_address_to_the_desktop) {
  fake::application app;
  fake::window w(app.state);
  const auto open_new = [&](std::string target, bool gesture) {
    return w.core.new_window_requested({target, gesture, false, std::nullopt});
  };
  EXPECT_EQ(open_new("https://example.com/", true), new_window_verdict::nothing) << "no input yet";
  EXPECT_TRUE(fake::take_app_actions().empty());

  webshell::detail::app_user_input(app.state);
  for (int i = 0; i < 1000; ++i) (void)open_new("https://example.com/" + std::to_string(i), true);
  EXPECT_EQ(fake::take_app_actions(), (actions{"open https://example.com/0"}));

  webshell::detail::app_user_input(app.state);
  EXPECT_EQ(open_new("about:blank", true), new_window_verdict::nothing)
      << "not a web address: the input unused";
  EXPECT_EQ(open_new("https://example.com/b", false), new_window_verdict::nothing)
      << "the engine saw no gesture";
  app.advance(2500ms);
  (void)open_new("https://example.com/late", true);
  EXPECT_TRUE(fake::take_app_actions().empty());

  webshell::detail::app_user_input(app.state);
  app.advance(500ms);
  (void)open_new("HTTPS://EXAMPLE.COM:443/a b", true);
  EXPECT_EQ(fake::take_app_actions(), (actions{"open https://example.com/a%20b"}));
}

// An engine's word that the user started something counts only shortly after a real input of the
// user that the shell saw: a page's scripted click on a link can pass for a gesture in the engine
// (WebKit on macOS reports it as a link the user followed), never for a real input. The same rule
// for navigations, new windows and downloads, on every platform.
TEST(window_navigation, the_engines_gesture_counts_only_shortly_after_a_real_input) {
  struct gesture_case {
    const char* what;
    bool engine_gesture;
    std::optional<std::chrono::milliseconds> input_before;  // nothing: no input since the start
    bool counts;
  };
  const gesture_case cases[] = {
      {"the engine's gesture right after a click", true, 0ms, true},
      {"... within the input window", true, 1999ms, true},
      {"... at its end", true, 2000ms, true},
      {"... after it", true, 2001ms, false},
      {"the engine's gesture and no input at all", true, std::nullopt, false},
      {"no gesture right after a click", false, 0ms, false},
  };
  const std::string refused = "http://127.0.0.2:8080/";
  for (const auto& c : cases) {
    for (const char* kind : {"navigation", "new window", "<a download>", "another program's link"}) {
      fake::application app;
      fake::window w(app.state);
      w.applications["slack"] = "Slack";
      const std::string_view k = kind;
      // Another program's links are offered for admitted pages only.
      w.show(k == "another program's link" ? "http://127.0.0.1:8080/" : refused);
      w.take();
      app.advance(10s);
      if (c.input_before) {
        webshell::detail::app_user_input(app.state);
        app.advance(*c.input_before);
      }
      const std::string what = std::string(c.what) + " (" + kind + ")";
      if (k == "navigation") {
        // A refused page's download counts only as the user's: the gesture of the navigation to it.
        ASSERT_TRUE(w.core.navigation_requested({"http://127.0.0.2:8080/a.bin", c.engine_gesture, true}));
        download_request d;
        d.url = "http://127.0.0.2:8080/a.bin";
        EXPECT_EQ(w.core.download_requested(d), c.counts) << what;
      } else if (k == "new window") {
        EXPECT_EQ(
            w.core.new_window_requested({"https://example.com/", c.engine_gesture, false, std::nullopt}),
            c.counts ? new_window_verdict::outside : new_window_verdict::nothing)
            << what;
        EXPECT_EQ(fake::take_app_actions(), c.counts ? actions{"open https://example.com/"} : actions{})
            << what;
      } else if (k == "<a download>") {
        download_request d;
        d.url = "http://127.0.0.2:8080/a.bin";
        d.main_frame = true;
        d.user_gesture = c.engine_gesture;
        EXPECT_EQ(w.core.download_requested(d), c.counts) << what;
      } else {
        EXPECT_FALSE(w.core.navigation_requested({"slack://open", c.engine_gesture, true}));
        const auto asked = w.take();
        EXPECT_EQ(asked.size(), c.counts ? 1u : 0u) << what;
        if (c.counts && !asked.empty()) {
          EXPECT_EQ(
              asked[0].rfind("ask 1 Open Link: Open this link with Slack? | http://127.0.0.1:8080 wants", 0),
              0u)
              << what;
        }
      }
    }
  }
}

// Closing asks the page by navigating it away to an empty document; the last window to go ends the
// application; a page that cannot be asked is closed at once.
TEST(window_closing, the_page_is_asked_and_the_last_window_ends_the_application) {
  fake::application app;
  auto first = std::make_unique<fake::window>(app.state, "main");
  fake::window second(app.state, "other");
  for (fake::window* w : {first.get(), &second}) w->show("http://127.0.0.1:8080/");
  const actions asked = {"dismiss dialog", "close 2000", "run script", "load about:blank"};

  webshell::detail::app_quit_requested(app.state);
  EXPECT_EQ(first->take(), asked);
  EXPECT_EQ(second.take(), asked);
  EXPECT_TRUE(first->core.navigation_requested({"about:blank", false, true}));
  // The page asks the user, who chooses to stay: the page's next document ends the closing.
  EXPECT_TRUE(first->core.dialog_requested(dialog_kind::before_unload));
  EXPECT_EQ(first->take(), (actions{"close 0"})) << "the user answers, however long it takes";
  first->core.committed("http://127.0.0.1:8080/stay", false);
  EXPECT_FALSE(first->core.leaving());
  // The other page agreed: its window goes, the application stays.
  EXPECT_TRUE(second.core.navigation_requested({"about:blank", false, true}));
  second.core.committed("about:blank", false);
  EXPECT_EQ(second.take(), (actions{"close 0", "destroy"}));
  second.core.closed();
  EXPECT_TRUE(fake::take_app_actions().empty());

  // The last window: hidden, and the application ends once.
  first->take();
  first->core.close_requested();
  EXPECT_TRUE(first->core.navigation_requested({"about:blank", false, true}));
  first->core.committed("about:blank", false);
  EXPECT_EQ(first->take(),
            (actions{"dismiss dialog", "close 2000", "run script", "load about:blank", "close 0", "hide"}));
  EXPECT_EQ(fake::take_app_actions(), (actions{"end loop"}));
  first->core.closed();
  EXPECT_TRUE(fake::take_app_actions().empty()) << "the loop ends once";
}

// A page that does not answer (busy, in a loop of dialogs) does not keep the window: it closes
// when the patience runs out, or when the user asks a second time; while closing, the page's own
// dialogs are answered as cancelled and only its "leave this page?" question reaches the user.
TEST(window_closing, a_page_that_does_not_answer_cannot_keep_the_window) {
  using webshell::detail::window_timer;
  const std::vector<std::pair<const char*, std::function<void(window_core&)>>> ends = {
      {"the patience runs out", [](window_core& c) { c.timer_due(window_timer::close); }},
      {"the user asks again", [](window_core& c) { c.close_requested(); }},
  };
  for (const auto& [how, end] : ends) {
    fake::application app;
    fake::window w(app.state);
    w.show("http://127.0.0.1:8080/");
    w.core.close_requested();
    w.take();
    for (const auto kind : {dialog_kind::alert, dialog_kind::confirm, dialog_kind::prompt}) {
      EXPECT_FALSE(w.core.dialog_requested(kind)) << how;
    }
    end(w.core);
    EXPECT_EQ(w.take(), (actions{"close 0", "hide"})) << how;
    EXPECT_EQ(fake::take_app_actions(), (actions{"end loop"})) << how;
  }
  // A page that asked the user waits for the user's answer: neither ends it.
  fake::application app;
  fake::window w(app.state);
  w.show("http://127.0.0.1:8080/");
  w.core.close_requested();
  EXPECT_TRUE(w.core.dialog_requested(dialog_kind::before_unload));
  w.take();
  w.core.timer_due(window_timer::close);
  EXPECT_TRUE(w.take().empty());
  w.core.close_requested();  // asked again: the page is asked again
  EXPECT_EQ(w.take(), (actions{"dismiss dialog", "close 2000", "run script", "load about:blank"}));
  EXPECT_TRUE(fake::take_app_actions().empty());
}

// A document that commits while the window closes, without the user having been asked (the page's
// own navigation, the engine loading the page again), does not keep the window: the page is left
// again.
TEST(window_closing, a_document_that_comes_in_the_way_is_left_again) {
  fake::application app;
  fake::window w(app.state);
  w.show("http://127.0.0.1:8080/");
  w.core.close_requested();
  w.take();
  w.core.committed("http://127.0.0.1:8080/", false);
  EXPECT_TRUE(w.core.leaving());
  EXPECT_EQ(w.take(), (actions{"run script", "load about:blank"}));
  w.core.committed("about:blank", false);
  EXPECT_EQ(w.take(), (actions{"close 0", "hide"}));
  EXPECT_EQ(fake::take_app_actions(), (actions{"end loop"}));
}

TEST(window_closing, a_page_that_cannot_answer_is_closed_at_once) {
  fake::application app;
  fake::window w(app.state);
  w.responsive = false;
  w.core.close_requested();
  EXPECT_EQ(w.take(), (actions{"destroy"}));
  w.core.closed();
  EXPECT_EQ(fake::take_app_actions(), (actions{"end loop"}));
}

// A document that keeps opening dialogs gets no more of them; the next document starts afresh.
TEST(window_dialogs, a_page_cannot_keep_the_user_in_dialogs) {
  fake::application app;
  fake::window w(app.state);
  w.show("http://127.0.0.1:8080/");
  for (std::size_t i = 0; i < webshell::detail::k_dialog_burst; ++i) {
    EXPECT_TRUE(w.core.dialog_requested(dialog_kind::alert)) << i;
  }
  EXPECT_FALSE(w.core.dialog_requested(dialog_kind::confirm));
  app.advance(30s);
  EXPECT_FALSE(w.core.dialog_requested(dialog_kind::alert)) << "not until the next document";
  w.core.committed("http://127.0.0.1:8080/next", false);
  EXPECT_TRUE(w.core.dialog_requested(dialog_kind::alert));
  // Dialogs far apart are the page's business.
  for (int i = 0; i < 20; ++i) {
    app.advance(3s);
    EXPECT_TRUE(w.core.dialog_requested(dialog_kind::prompt)) << i;
  }
}

// Which downloads may ask the user, by who started them and which page the window shows.
TEST(window_downloads, who_may_put_a_save_dialog_in_front_of_the_user) {
  struct download_case {
    const char* what;
    const char* page;
    download_request request;
    bool navigated_with_gesture;  // the window's navigations reported the address with a gesture
    bool allowed;
    bool input = true;  // the user pressed a key or a button just before
  };
  const auto req = [](std::string url, std::optional<bool> main_frame = std::nullopt,
                      std::optional<std::string> initiator = std::nullopt, bool menu = false) {
    download_request r;
    r.url = std::move(url);
    r.main_frame = main_frame;
    r.initiator_origin = std::move(initiator);
    r.shell_menu = menu;
    return r;
  };
  const std::string admitted = "http://127.0.0.1:8080/";
  const std::string refused = "http://127.0.0.2:8080/";
  const download_case cases[] = {
      {"an admitted page's own download", admitted.c_str(), req("http://127.0.0.1:8080/a.bin", true), false,
       true},
      {"a same-origin frame's <a download>", admitted.c_str(), req("http://127.0.0.1:8080/a.bin"), false,
       true},
      {"a frame of another origin on its own", admitted.c_str(), req("http://127.0.0.2:8080/evil.desktop"),
       false, false},
      {"the engine names the frame's origin", admitted.c_str(),
       req("http://127.0.0.1:8080/x", false, std::string("http://127.0.0.2:8080")), false, false},
      {"the user clicked in that frame", admitted.c_str(), req("http://127.0.0.2:8080/evil.desktop"), true,
       true},
      {"a refused page's own download, no gesture", refused.c_str(), req("http://127.0.0.2:8080/a.bin", true),
       false, false},
      {"a refused page's download the user clicked", refused.c_str(), req("http://127.0.0.2:8080/a.bin"),
       true, true},
      {"the engine's gesture without the user's input (a scripted click)", refused.c_str(),
       req("http://127.0.0.2:8080/a.bin"), true, false, false},
      {"the shell's own menu, anywhere", admitted.c_str(),
       req("https://cdn.example/img.png", false, {}, true), false, true},
      {"the error page", "", req("http://127.0.0.1:8080/a.bin", true), false, false},
  };
  for (const auto& c : cases) {
    fake::application app;
    fake::window w(app.state);
    if (*c.page != '\0') w.show(c.page);
    if (c.input) webshell::detail::app_user_input(app.state);
    if (c.navigated_with_gesture) {
      EXPECT_TRUE(w.core.navigation_requested({c.request.url, true, true}));
    }
    EXPECT_EQ(w.core.download_requested(c.request), c.allowed) << c.what;
  }
}

TEST(window_downloads, one_save_dialog_at_a_time) {
  fake::application app;
  fake::window a(app.state, "main");
  fake::window b(app.state, "other");
  for (fake::window* w : {&a, &b}) w->show("http://127.0.0.1:8080/");
  download_request d;
  d.url = "http://127.0.0.1:8080/a.bin";
  d.main_frame = true;
  // Two downloads judged before either dialog opened: only the first gets its dialog.
  const auto first = webshell::detail::app_download_started(app.state, &a.core, d.url, &d);
  const auto second = webshell::detail::app_download_started(app.state, &b.core, d.url, &d);
  webshell::detail::app_download_destination_asked(app.state, first, "a.bin");
  webshell::detail::app_download_destination_asked(app.state, second, "a.bin");
  const auto asked = fake::take_app_actions();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].rfind("save dialog 1 over main", 0), 0u) << asked[0];
  EXPECT_EQ(asked[1], "cancel download 2");
  // While it is open, every further download is refused at once, in every window.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(a.core.download_requested(d)) << i;
  EXPECT_FALSE(b.core.download_requested(d));
  webshell::detail::app_save_dialog_answered(app.state, first, std::nullopt, false);
  EXPECT_EQ(fake::take_app_actions(), (actions{"cancel download 1"}));
  EXPECT_TRUE(b.core.download_requested(d));
}

using fake::message;

struct answer {
  std::optional<std::string> envelope;
  bool dropped = false;
};

webshell::detail::message_reply reply_to(answer& a) {
  return {[&a](std::string e) { a.envelope = std::move(e); }, [&a] { a.dropped = true; }};
}

std::string call(std::string_view command, std::string_view args = "{}") {
  return std::string(R"({"cmd":")") + std::string(command) + R"(","args":)" + std::string(args) + "}";
}

// The key first, then the sender by its short members; the call's text is read only for a caller
// the policy admits.
TEST(window_messages, the_sender_is_judged_before_the_call_is_read) {
  struct message_case {
    const char* what;
    const char* page;
    std::map<std::string, std::string> members;
    std::vector<std::string> read;
    const char* envelope;  // nullptr: dropped unanswered
  };
  const std::string key = fake::key_hex();
  const std::string page = "http://127.0.0.1:8080/";
  const std::string origin = "http://127.0.0.1:8080";
  const std::string big(1u << 20, ' ');
  const message_case cases[] = {
      {"no key",
       page.c_str(),
       {{"origin", origin}, {"cmd", "app.name"}, {"call", call("app.name")}},
       {},
       nullptr},
      {"a wrong key",
       page.c_str(),
       {{"key", std::string(32, 'a')}, {"origin", origin}, {"cmd", "app.name"}, {"call", call("app.name")}},
       {"key"},
       nullptr},
      {"a refused page, however large its call",
       "http://127.0.0.2:8080/",
       {{"key", key}, {"origin", "http://127.0.0.2:8080"}, {"cmd", "echo"}, {"call", call("echo", big)}},
       {"key", "origin", "cmd"},
       R"({"error":"Command echo not allowed by ACL","ok":false})"},
      {"a refused page with a command name too long to read",
       "http://127.0.0.2:8080/",
       {{"key", key}, {"origin", "http://127.0.0.2:8080"}, {"cmd", std::string(300, 'c')}, {"call", big}},
       {"key", "origin"},
       R"({"error":"invalid call: command name longer than 256 bytes","ok":false})"},
      {"a document that has gone",
       page.c_str(),
       {{"key", key}, {"origin", "http://127.0.0.1:9999"}, {"cmd", "app.name"}, {"call", call("app.name")}},
       {"key", "origin", "cmd"},
       R"({"error":"Command app.name not allowed by ACL","ok":false})"},
      {"the error page",
       "",
       {{"key", key}, {"origin", "null"}, {"cmd", "app.name"}, {"call", call("app.name")}},
       {"key", "origin", "cmd"},
       R"({"error":"Command app.name not allowed by ACL","ok":false})"},
      {"an admitted call",
       page.c_str(),
       {{"key", key}, {"origin", origin}, {"cmd", "app.name"}, {"call", call("app.name")}},
       {"key", "origin", "call"},
       R"({"ok":true,"value":"Product"})"},
      // An admitted page: what is wrong with the call comes first, then whether the policy names it.
      {"a command the policy does not name",
       page.c_str(),
       {{"key", key}, {"origin", origin}, {"cmd", "other"}, {"call", call("other")}},
       {"key", "origin", "call"},
       R"({"error":"Command other not allowed by ACL","ok":false})"},
      {"a malformed call",
       page.c_str(),
       {{"key", key}, {"origin", origin}, {"cmd", "other"}, {"call", R"({"cmd":"other","args":[]})"}},
       {"key", "origin", "call"},
       R"({"error":"invalid call: arguments are not an object","ok":false})"},
      {"a command the policy names and nobody handles",
       page.c_str(),
       {{"key", key}, {"origin", origin}, {"cmd", "echo"}, {"call", call("echo")}},
       {"key", "origin", "call"},
       R"({"error":"Command echo not found","ok":false})"},
  };
  for (const auto& c : cases) {
    fake::application app;
    fake::window w(app.state);
    if (*c.page != '\0') w.show(c.page);
    message m(c.members);
    answer a;
    w.core.message_received(m, reply_to(a));
    fake::run_posted();  // answers of the application's handler travel through the main thread
    EXPECT_EQ(m.read, c.read) << c.what;
    if (c.envelope == nullptr) {
      EXPECT_TRUE(a.dropped) << c.what;
      EXPECT_FALSE(a.envelope) << c.what;
    } else {
      EXPECT_FALSE(a.dropped) << c.what;
      EXPECT_EQ(a.envelope.value_or("(none)"), c.envelope) << c.what;
    }
  }
}

// An admitted page cannot queue work without end: calls in flight are bounded, and the excess is
// dropped unanswered until answers come back.
TEST(window_messages, calls_in_flight_are_bounded) {
  fake::application app;
  std::vector<webshell::reply> held;
  app.state.handler = [&held](webshell::command_call&, webshell::reply& r) {
    held.push_back(std::move(r));
    return true;
  };
  fake::window w(app.state);
  w.show("http://127.0.0.1:8080/");
  const std::map<std::string, std::string> members = {
      {"key", fake::key_hex()}, {"origin", "http://127.0.0.1:8080"}, {"cmd", "echo"}, {"call", call("echo")}};

  std::vector<answer> answers(webshell::detail::k_max_calls_in_flight + 10);
  for (auto& a : answers) {
    message m(members);
    w.core.message_received(m, reply_to(a));
  }
  EXPECT_EQ(held.size(), webshell::detail::k_max_calls_in_flight);
  EXPECT_EQ(std::count_if(answers.begin(), answers.end(), [](const answer& a) { return a.dropped; }), 10);

  // Answered, they make room again.
  for (auto& r : held) r.resolve(1);
  held.clear();
  fake::run_posted();
  answer later;
  message m(members);
  w.core.message_received(m, reply_to(later));
  EXPECT_FALSE(later.dropped);
  EXPECT_EQ(held.size(), 1u);
  // The held reply, dropped, settles its call: while `later`, which receives it, still exists.
  held.clear();
  fake::run_posted();
}

// Whoever sends them, the calls a window takes a second are bounded before their text is read: a
// burst of twice the interface's, then its rate. The budget comes back with time.
TEST(window_messages, calls_a_second_are_bounded_before_they_are_read) {
  using webshell::detail::k_call_burst_bytes;
  using webshell::detail::k_call_rate;
  struct budget_case {
    const char* what;
    std::size_t call_units;          // the length of each call's text
    std::size_t burst;               // calls sent at once
    std::size_t taken;               // how many of them are read
    std::chrono::milliseconds wait;  // then, after this long, one more call ...
    bool later_taken;                // ... is read
  };
  const std::size_t small = 40;
  const std::size_t large = 15u * 1024u * 1024u;
  const budget_case cases[] = {
      {"small calls: twice the rate at once", small, 2 * k_call_rate + 5, 2 * k_call_rate, 0ms, false},
      {"small calls: the budget comes back", small, 2 * k_call_rate + 5, 2 * k_call_rate, 100ms, true},
      {"15 MiB calls: two at once", large, 4, 2 * k_call_burst_bytes / large, 0ms, false},
      {"15 MiB calls: not the next second", large, 4, 2 * k_call_burst_bytes / large, 1s, false},
      {"15 MiB calls: one more after four seconds", large, 4, 2 * k_call_burst_bytes / large, 4s, true},
  };
  for (const auto& c : cases) {
    fake::application app;
    app.state.handler = [](webshell::command_call&, webshell::reply& r) {
      r.resolve(1);
      return true;
    };
    fake::window w(app.state);
    w.show("http://127.0.0.1:8080/");
    // The call's text is padded to its length; only whether it is read matters.
    std::string text = call("echo");
    text.insert(text.size() - 1, std::string(c.call_units - text.size(), ' '));
    const std::map<std::string, std::string> members = {
        {"key", fake::key_hex()}, {"origin", "http://127.0.0.1:8080"}, {"cmd", "echo"}, {"call", text}};
    std::size_t taken = 0;
    std::size_t refused = 0;
    const auto send = [&] {
      message m(members);
      answer a;
      w.core.message_received(m, reply_to(a));
      fake::run_posted();
      const bool read = std::ranges::find(m.read, "call") != m.read.end();
      taken += read ? 1 : 0;
      if (!read &&
          a.envelope == R"({"error":"too many calls: at most 128 calls and 4 MiB a second","ok":false})")
        ++refused;
      return read;
    };
    for (std::size_t i = 0; i < c.burst; ++i) send();
    EXPECT_EQ(taken, c.taken) << c.what;
    EXPECT_EQ(refused, c.burst - c.taken) << c.what << ": refused with the budget's text";
    app.advance(c.wait);
    EXPECT_EQ(send(), c.later_taken) << c.what;
  }
}

// Popup storms: one popup for each real input of the user (the engine counts window.open in a
// timer after the click as the click's), at most k_max_popups open at a time, and none for a frame
// of another origin.
TEST(window_popups, one_popup_per_input_a_few_at_a_time_and_none_for_another_origins_frame) {
  using webshell::detail::k_max_popups;
  fake::application app;
  fake::window w(app.state);
  w.show("http://127.0.0.1:8080/");
  const webshell::detail::new_window_request sized{"https://idp.example/login", true, true, true};
  std::vector<std::unique_ptr<fake::window>> popups;
  const auto ask = [&](const webshell::detail::new_window_request& r) {
    const auto verdict = w.core.new_window_requested(r);
    if (verdict == new_window_verdict::popup)
      popups.push_back(std::make_unique<fake::window>(app.state, "popup", &w.core));
    return verdict;
  };
  webshell::detail::app_user_input(app.state);
  EXPECT_EQ(ask(sized), new_window_verdict::popup) << "the click's popup";
  EXPECT_EQ(ask(sized), new_window_verdict::nothing) << "a second one for the same click";
  app.advance(100ms);
  EXPECT_EQ(ask(sized), new_window_verdict::nothing) << "one from a timer after the click";
  for (std::size_t i = 1; i < k_max_popups; ++i) {
    app.advance(100ms);
    webshell::detail::app_user_input(app.state);
    EXPECT_EQ(ask(sized), new_window_verdict::popup) << "the next click's";
  }
  app.advance(100ms);
  webshell::detail::app_user_input(app.state);
  EXPECT_EQ(ask(sized), new_window_verdict::nothing) << "one more than k_max_popups open";
  // One closes: the next click may open one again, but not from a frame of another origin.
  popups.pop_back();
  app.advance(100ms);
  webshell::detail::app_user_input(app.state);
  auto from_frame = sized;
  from_frame.source_origin = "http://127.0.0.2:8080";
  EXPECT_EQ(ask(from_frame), new_window_verdict::nothing) << "a frame of another origin";
  auto from_page = sized;
  from_page.source_origin = "http://127.0.0.1:8080";
  EXPECT_EQ(ask(from_page), new_window_verdict::popup) << "the page itself, named";
}

// A popup is titled with whose page it shows, and opens within the window that opened it.
TEST(window_popups, a_popups_title_names_its_origin_and_its_size_fits_its_opener) {
  using webshell::detail::popup_size;
  using webshell::detail::popup_title;
  using webshell::detail::window_size;
  EXPECT_EQ(popup_title("KOVA", "https://idp.example/login?x=1"), "KOVA \u2014 https://idp.example");
  EXPECT_EQ(popup_title("KOVA", "http://127.0.0.2:8080/"), "KOVA \u2014 http://127.0.0.2:8080");
  EXPECT_EQ(popup_title("KOVA", "about:blank"), "KOVA");
  EXPECT_EQ(popup_title("KOVA", ""), "KOVA");
  const std::tuple<window_size, window_size, window_size> sizes[] = {
      {{420, 380}, {1200, 800}, {420, 380}},       // as asked
      {{99999, 99999}, {1200, 800}, {1200, 800}},  // the whole screen: the opener's size
      {{1, 1}, {1200, 800}, {200, 150}},           // too small to see
  };
  for (const auto& [asked, opener, expected] : sizes) EXPECT_EQ(popup_size(asked, opener), expected);

  fake::application app;
  fake::window main_window(app.state);
  main_window.show("http://127.0.0.1:8080/");
  fake::window popup(app.state, "popup", &main_window.core);
  popup.core.committed("https://idp.example/login", false);
  EXPECT_EQ(popup.take(), (actions{"title Product \u2014 https://idp.example"})) << "the fake's product name";
  main_window.core.committed("http://127.0.0.1:8080/other", false);
  EXPECT_EQ(main_window.take(), actions{}) << "the window keeps its title";
}

// A sign-in popup: window.open with a size, from an admitted page, on the user's gesture, opens in
// the shell as a child of the window, with no bridge; everything else goes to the browser.
TEST(window_popups, only_an_admitted_pages_sized_window_open_becomes_a_popup) {
  struct popup_case {
    const char* what;
    const char* page;
    webshell::detail::new_window_request request;
    new_window_verdict verdict;
  };
  const popup_case cases[] = {
      {"window.open with a size",
       "http://127.0.0.1:8080/",
       {"https://idp.example/login", true, true, true},
       new_window_verdict::popup},
      {"the size not known yet",
       "http://127.0.0.1:8080/",
       {"https://idp.example/login", true, true, std::nullopt},
       new_window_verdict::popup_if_sized},
      {"window.open without a size",
       "http://127.0.0.1:8080/",
       {"https://idp.example/login", true, true, false},
       new_window_verdict::outside},
      {"a link with target=_blank",
       "http://127.0.0.1:8080/",
       {"https://idp.example/login", true, false, true},
       new_window_verdict::outside},
      {"a refused page",
       "http://127.0.0.2:8080/",
       {"https://idp.example/login", true, true, true},
       new_window_verdict::outside},
      {"no gesture",
       "http://127.0.0.1:8080/",
       {"https://idp.example/login", false, true, true},
       new_window_verdict::nothing},
      {"not a web address",
       "http://127.0.0.1:8080/",
       {"file:///etc/passwd", true, true, true},
       new_window_verdict::nothing},
  };
  for (const auto& c : cases) {
    fake::application app;
    fake::window w(app.state);
    w.show(c.page);
    webshell::detail::app_user_input(app.state);
    EXPECT_EQ(w.core.new_window_requested(c.request), c.verdict) << c.what;
  }
  // A size not known when the window was asked for: without one, the address goes outside.
  fake::application app;
  fake::window w(app.state);
  w.show("http://127.0.0.1:8080/");
  webshell::detail::app_user_input(app.state);
  EXPECT_FALSE(w.core.popup_sized("https://idp.example/login", false));
  EXPECT_EQ(fake::take_app_actions(), (actions{"open https://idp.example/login"}));
  EXPECT_TRUE(w.core.popup_sized("https://idp.example/login", true));
}

// A popup has none of its opener's rights: no bridge, no permissions, no popups of its own; it
// closes when its page says so, and with its opener, and the application ends with its last window.
TEST(window_popups, a_popup_has_no_rights_and_closes_with_its_opener) {
  fake::application app;
  fake::window main_window(app.state);
  main_window.show("http://127.0.0.1:8080/");
  fake::window popup(app.state, "popup", &main_window.core);
  EXPECT_TRUE(popup.core.popup());
  EXPECT_TRUE(popup.core.navigation_requested({"http://127.0.0.1:8080/callback", false, true}));
  popup.core.committed("http://127.0.0.1:8080/callback", false);  // even on an admitted origin

  message m({{"key", fake::key_hex()},
             {"origin", "http://127.0.0.1:8080"},
             {"cmd", "app.name"},
             {"call", call("app.name")}});
  answer a;
  popup.core.message_received(m, reply_to(a));
  EXPECT_TRUE(a.dropped);
  EXPECT_TRUE(m.read.empty());
  EXPECT_EQ(popup.core.permission_requested({{webshell::detail::capability::notifications}, "", ""}),
            webshell::detail::permission_verdict::deny);
  webshell::detail::app_user_input(app.state);
  EXPECT_EQ(popup.core.new_window_requested({"https://idp.example/", true, true, true}),
            new_window_verdict::outside);
  fake::take_app_actions();

  // The popup's opener.close(), or the window's own page's window.close(): the window stays.
  main_window.take();
  main_window.core.page_closed();
  EXPECT_EQ(main_window.take(), actions{});
  EXPECT_TRUE(fake::take_app_actions().empty()) << "the application ended";

  // window.close() in the popup: it goes, the application stays.
  popup.take();
  popup.core.page_closed();
  EXPECT_EQ(popup.take(), (actions{"close 0", "destroy"}));
  popup.core.closed();
  EXPECT_TRUE(fake::take_app_actions().empty());

  // Another popup, then the window closes: the popup goes with it, and the application ends.
  fake::window second(app.state, "popup", &main_window.core);
  main_window.take();
  main_window.core.close_requested();
  EXPECT_TRUE(main_window.core.navigation_requested({"about:blank", false, true}));
  main_window.core.committed("about:blank", false);
  EXPECT_EQ(main_window.take().back(), "hide") << "the application's last window";
  EXPECT_EQ(fake::take_app_actions(), (actions{"end loop"}));
  main_window.core.closed();
  EXPECT_EQ(second.take(), (actions{"destroy"}));
}

}  // namespace
