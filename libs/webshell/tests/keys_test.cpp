// The shell's keys on the fake backend: each platform's table, and the rule that the page gets
// every key first unless the access policy admits it to nothing.
#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/keys.hpp"
#include "fake_backend.hpp"

namespace {

using webshell::detail::command_for_key;
using webshell::detail::key_chord;
using webshell::detail::key_platform;
using webshell::detail::shell_keys;
using webshell::detail::window_command;
using webshell::detail::window_core;
namespace fake = webshell::detail::fake;
using actions = std::vector<std::string>;
using namespace webshell::detail;  // the key_* modifiers

const std::string k_page = "http://127.0.0.1:8080/app";

TEST(keys_table, each_platforms_keys_give_their_commands) {
  struct key_case {
    key_platform platform;
    key_chord chord;
    std::optional<window_command> command;
  };
  constexpr auto l = key_platform::linux_desktop;
  constexpr auto m = key_platform::mac;
  using c = window_command;
  const key_case cases[] = {
      {l, {"p", key_ctrl}, c::print},
      {l, {"f", key_ctrl}, c::find},
      {l, {"r", key_ctrl}, c::reload},
      {l, {"F5", 0}, c::reload},
      {l, {"r", key_ctrl | key_shift}, c::reload_from_network},
      {l, {"F5", key_shift}, c::reload_from_network},
      {l, {"F11", 0}, c::toggle_full_screen},
      {l, {"Left", key_alt}, c::back},
      {l, {"Right", key_alt}, c::forward},
      {l, {"z", key_ctrl}, c::undo},
      {l, {"y", key_ctrl}, c::redo},
      {l, {"z", key_ctrl | key_shift}, c::redo},
      {l, {"w", key_ctrl}, c::close_window},
      {l, {"q", key_ctrl}, c::quit},
      {l, {"F3", 0}, c::find_next},
      {l, {"g", key_ctrl}, c::find_next},
      {l, {"F3", key_shift}, c::find_previous},
      {l, {"g", key_ctrl | key_shift}, c::find_previous},
      // Exactly the modifiers listed: more, fewer or others give nothing.
      {l, {"p", 0}, std::nullopt},
      {l, {"p", key_ctrl | key_alt}, std::nullopt},
      {l, {"q", key_ctrl | key_shift}, std::nullopt},
      {l, {"Left", 0}, std::nullopt},
      {l, {"F11", key_shift}, std::nullopt},
      // No keyboard zoom.
      {l, {"plus", key_ctrl}, std::nullopt},
      {l, {"minus", key_ctrl}, std::nullopt},
      {l, {"0", key_ctrl}, std::nullopt},
      // Each platform's own modifier.
      {l, {"p", key_command}, std::nullopt},
      {m, {"p", key_ctrl}, std::nullopt},
      {m, {"p", key_command}, c::print},
      {m, {"[", key_command}, c::back},
      {m, {"]", key_command}, c::forward},
      {m, {"r", key_command}, c::reload},
      {m, {"r", key_command | key_shift}, c::reload_from_network},
      {m, {"f", key_command | key_ctrl}, c::toggle_full_screen},
      {m, {"f", key_command}, c::find},
      {m, {"g", key_command}, c::find_next},
      {m, {"g", key_command | key_shift}, c::find_previous},
      {m, {"z", key_command}, c::undo},
      {m, {"z", key_command | key_shift}, c::redo},
      {m, {"w", key_command}, c::close_window},
      {m, {"q", key_command}, c::quit},
      {m, {"=", key_command}, std::nullopt},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(command_for_key(k.platform, k.chord), k.command)
        << (k.platform == m ? "mac " : "linux ") << k.chord.key << " " << k.chord.modifiers;
  }
}

// A combination gives one command, and the menus show each command's first combination.
TEST(keys_table, no_key_is_bound_twice_and_menus_show_the_first) {
  for (const auto platform : {key_platform::linux_desktop, key_platform::mac}) {
    std::set<std::pair<std::string, unsigned>> seen;
    for (const auto& b : shell_keys(platform)) {
      EXPECT_TRUE(seen.emplace(std::string(b.chord.key), b.chord.modifiers).second) << b.chord.key;
      EXPECT_TRUE(menu_key(platform, b.command).has_value());
    }
  }
  EXPECT_EQ(menu_key(key_platform::linux_desktop, window_command::reload), (key_chord{"r", key_ctrl}));
  EXPECT_EQ(menu_key(key_platform::linux_desktop, window_command::redo),
            (key_chord{"z", key_ctrl | key_shift}));
}

// What each command asks of the window and the application.
TEST(keys_commands, the_new_commands_and_what_they_ask) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  const auto cmd = [](window_command c) { return [c](window_core& core) { core.command(c); }; };
  fake::play(
      w, {
             {"reload", cmd(window_command::reload), {"reload"}},
             {"undo", cmd(window_command::undo), {"undo"}},
             {"redo", cmd(window_command::redo), {"redo"}},
             {"find next with nothing to find opens the bar",
              cmd(window_command::find_next),
              {"find bar shown"}},
             {"find previous, still nothing typed", cmd(window_command::find_previous), {"find bar shown"}},
             {"a text", [](window_core& c) { c.find_text_changed("ne"); }, {"find first ne", "find count "}},
             {"find next", cmd(window_command::find_next), {"find next ne"}},
             {"find previous", cmd(window_command::find_previous), {"find previous ne"}},
             {"close the window",
              cmd(window_command::close_window),
              {"dismiss dialog", "close 2000", "run script", "load about:blank"}},
         });
  fake::window other(app.state, "other");
  other.show(k_page);
  other.take();
  other.core.command(window_command::quit);
  EXPECT_EQ(other.take(), (actions{"dismiss dialog", "close 2000", "run script", "load about:blank"}))
      << "quit asks every window";
}

// The page gets every key of the shell's first; the shell acts only on what the page leaves. A page
// the access policy admits to nothing gets none of them first: the shell acts at once.
TEST(keys_pages, an_admitted_page_gets_the_keys_first_a_refused_one_never_keeps_one) {
  struct page_case {
    const char* what;
    std::string url;
    bool error_page;
    bool shell_first;
  };
  const page_case pages[] = {
      {"an admitted page", k_page, false, false},
      {"a page of another address", "http://127.0.0.2:8080/app", false, true},
      {"the error page", k_page, true, true},
  };
  for (const auto& p : pages) {
    for (const auto c : {window_command::quit, window_command::close_window, window_command::print}) {
      fake::application app;
      fake::window w(app.state);
      w.show(k_page);
      if (p.error_page) {
        w.core.load_failed(webshell::detail::load_failure::cannot_connect, p.url);
        w.core.committed(p.url, true);
      } else if (p.url != k_page) {
        w.core.committed(p.url, false);
      }
      w.take();
      fake::take_app_actions();
      EXPECT_EQ(w.core.key_before_page(c), p.shell_first) << p.what;
      const auto before = w.take();
      EXPECT_EQ(!before.empty(), p.shell_first) << p.what << ": the command ran before the page";
      if (!p.shell_first) {
        w.core.key_left_by_page(c);
        EXPECT_FALSE(w.take().empty()) << p.what << ": left by the page, the command runs";
      }
    }
  }
}

// A page busy in an endless loop never hands a key back: once its web process stops answering,
// the key it was last given acts (Quit stays within reach), but not one given long before; and a
// page that no longer answers gets no key first at all.
TEST(keys_pages, a_hung_page_cannot_keep_a_key) {
  struct hang_case {
    const char* what;
    bool key_given;
    std::chrono::seconds waited;
    bool acts;
  };
  const hang_case cases[] = {
      {"the page hangs just after the key", true, std::chrono::seconds(3), true},
      {"a key the page took long before", true, std::chrono::seconds(30), false},
      {"no key given", false, std::chrono::seconds(0), false},
  };
  for (const auto& c : cases) {
    fake::application app;
    fake::window w(app.state);
    w.show(k_page);
    w.take();
    if (c.key_given) {
      EXPECT_FALSE(w.core.key_before_page(window_command::quit)) << c.what;
    }
    app.advance(c.waited);
    w.responsive = false;
    w.core.page_unresponsive();
    const auto done = w.take();
    EXPECT_EQ(std::ranges::find(done, "destroy") != done.end(), c.acts) << c.what;
    // Handed back after all, the key acts once.
    w.core.page_unresponsive();
    EXPECT_TRUE(w.take().empty()) << c.what;
  }
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  w.take();
  w.responsive = false;
  EXPECT_TRUE(w.core.key_before_page(window_command::quit)) << "a page that does not answer";
  EXPECT_EQ(w.take(), (actions{"destroy"}));
}

}  // namespace
