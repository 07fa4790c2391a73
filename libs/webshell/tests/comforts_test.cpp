// The everyday comforts on the fake backend: the window's commands, the find bar, printing, links
// for other applications, the shell's own downloads and the download notices; and the texts and
// choices that do not depend on a window.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_backend.hpp"

namespace {

using namespace std::chrono_literals;
using webshell::detail::download_request;
using webshell::detail::find_step;
using webshell::detail::window_command;
using webshell::detail::window_core;
namespace fake = webshell::detail::fake;
using actions = std::vector<std::string>;

// The page most tests show, and the origin questions are asked in the name of. The second is the
// scheme, host and port of the first, so the two must change together or the expected question
// texts no longer match.
const std::string k_page = "http://127.0.0.1:8080/app";
const std::string k_origin = "http://127.0.0.1:8080";

using fake::play;
using fake::step;
using webshell::detail::question_answer;

// What the fake window records for the question about a link of `scheme` from `origin`.
std::string link_question(int id, const std::string& origin, const std::string& scheme,
                          const std::string& application) {
  // The question's number is part of the text, so a test that expects 2 here also checks that
  // exactly one question was asked before it. The scheme appears twice, the application's name
  // once.
  return "ask " + std::to_string(id) + " Open Link: Open this link with " + application + "? | " + origin +
         " wants to open a " + scheme + ": link. \u201CAlways Allow\u201D opens its " + scheme +
         ": links from now on without asking.";
}

// Builds a play step that sends one command to the core and expects `window` as the window's
// recorded actions. The step's last list, for what the application opens, stays empty.
step command(const char* what, window_command c, actions window) {
  // The command is captured by value because the step runs after this function has returned.
  return {what, [c](window_core& core) { core.command(c); }, std::move(window)};
}

// The steps share one window, so their order matters. Full screen toggles from what the window
// last reported: after full_screen_changed(true) the same command asks for "full screen off", even
// when the page took the screen itself. Print asks for nothing while a dialog is open, until
// print_dialog_closed.
TEST(comforts_commands, each_command_and_what_the_window_is_asked) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  play(
      w,
      {
          command("back", window_command::back, {"back"}),
          command("forward", window_command::forward, {"forward"}),
          command("a reload from the network", window_command::reload_from_network, {"reload from network"}),
          command("full screen", window_command::toggle_full_screen, {"full screen on"}),
          {"the window took the screen", [](window_core& c) { c.full_screen_changed(true); }, {}},
          command("full screen again gives it back", window_command::toggle_full_screen, {"full screen off"}),
          {"the window gave it back", [](window_core& c) { c.full_screen_changed(false); }, {}},
          {"the page took the screen itself", [](window_core& c) { c.full_screen_changed(true); }, {}},
          command("F11 gives it back", window_command::toggle_full_screen, {"full screen off"}),
          command("print", window_command::print, {"print dialog"}),
          command("print while its dialog is open", window_command::print, {}),
          {"the dialog closed", [](window_core& c) { c.print_dialog_closed(); }, {}},
          command("print again", window_command::print, {"print dialog"}),
      });
  // On the error page, a reload from the network is Retry.
  w.core.load_failed(webshell::detail::load_failure::cannot_connect, k_page);
  // The failure comes first, then the commit at the failed address. After both, the command loads
  // k_page again instead of asking the window for "reload from network".
  w.core.committed(k_page, true);
  w.take();
  // Application actions are recorded apart from the window's, so both records are emptied before
  // the step; otherwise leftovers of the failed load would count as results of the reload.
  fake::take_app_actions();
  play(w, {command("on the error page", window_command::reload_from_network, {"retry 0", "load " + k_page})});
}

// A changed text starts a new search and blanks the count until the engine reports one; Enter and
// Shift+Enter move within the current search. A count is shown only if it belongs to the latest
// search and the bar is still open.
TEST(comforts_find, the_find_bar_searches_counts_and_closes) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  // The text is copied into the step, which runs long after this call has ended.
  const auto text = [](std::string t) { return [t](window_core& c) { c.find_text_changed(t); }; };
  const auto next = [](find_step s) { return [s](window_core& c) { c.find_step_requested(s); }; };
  // The engine counted for the search asked last, or (`stale`) for the one before it.
  const auto counted = [&w](unsigned n, bool stale = false) {
    // The search number is read when the step runs, not when the list is built, so it names the
    // search the steps before it started. With `stale` it is one less: after "n" and then "ne",
    // the late 12 belongs to "n" and must not be shown for "ne".
    return [&w, n, stale](window_core& c) { c.find_counted(w.last_find_search - (stale ? 1 : 0), n); };
  };
  // Typing "ne" again while the bar is open does nothing, but after Escape the same "ne" searches
  // anew, because closing forgets the text. Closing also searches for the empty text and blanks
  // the count before the bar is hidden.
  play(w, {
              {"typing before the bar is open changes nothing", text("x"), {}},
              {"Enter before the bar is open", next(find_step::next), {}},
              command("Ctrl+F", window_command::find, {"find bar shown"}),
              {"Enter with nothing to find", next(find_step::next), {}},
              {"a letter", text("n"), {"find first n", "find count "}},
              {"the engine counted", counted(12), {"find count 12 matches"}},
              {"another letter", text("ne"), {"find first ne", "find count "}},
              {"the first letter's count comes late", counted(12, true), {}},
              {"one match", counted(1), {"find count 1 match"}},
              {"the same text again (a key that changes nothing)", text("ne"), {}},
              {"Enter", next(find_step::next), {"find next ne"}},
              {"Shift+Enter", next(find_step::previous), {"find previous ne"}},
              {"none", counted(0), {"find count No matches"}},
              {"more than are counted", counted(5000), {"find count 1000+ matches"}},
              command("Ctrl+F while it is open", window_command::find, {"find bar shown"}),
              {"Escape",
               [](window_core& c) { c.find_closed(); },
               {"find first ", "find count ", "find bar hidden"}},
              {"a late count after it closed", counted(3, true), {}},
              {"Escape again", [](window_core& c) { c.find_closed(); }, {}},
              command("opened again", window_command::find, {"find bar shown"}),
              {"the same text is a new search", text("ne"), {"find first ne", "find count "}},
              {"emptied", text(""), {"find first ", "find count "}},
              {"Enter on an empty text", next(find_step::next), {}},
          });
}

TEST(comforts_find, count_texts) {
  // No value means not counted yet and shows nothing, unlike a count of 0. The last exact number
  // is 1000; from 1001 on the text is "1000+ matches", as for the 5000 in the test above.
  const std::pair<std::optional<unsigned>, const char*> cases[] = {
      {std::nullopt, ""}, {0u, "No matches"},      {1u, "1 match"},
      {2u, "2 matches"},  {1000u, "1000 matches"}, {1001u, "1000+ matches"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(webshell::detail::find_count_text(n), text);
}

// The page's window.print() opens the dialog as the user's command does; a page that keeps
// printing gets no more dialogs, and a closing window none.
TEST(comforts_print, the_pages_print_is_a_dialog_of_the_page) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  // Each round closes its dialog, so all k_dialog_burst requests get one. The second request of a
  // round is refused because a dialog is open, and must not use up the burst, or later rounds
  // would fail.
  for (std::size_t i = 0; i < webshell::detail::k_dialog_burst; ++i) {
    w.core.page_print_requested();
    EXPECT_EQ(w.take(), (actions{"print dialog"})) << i;
    w.core.page_print_requested();
    EXPECT_EQ(w.take(), actions{}) << "one dialog at a time";
    w.core.print_dialog_closed();
  }
  // The last round closed its dialog, so this refusal comes from the number of dialogs the page
  // has had, not from an open one.
  w.core.page_print_requested();
  EXPECT_EQ(w.take(), actions{}) << "the page opens dialogs without end";
  w.core.command(window_command::print);
  EXPECT_EQ(w.take(), (actions{"print dialog"})) << "the user's own command still works";
  w.core.print_dialog_closed();

  // A window of its own, since the first has used up its page's dialogs and would refuse the page
  // for that reason instead of for closing.
  fake::window leaving(app.state, "other");
  leaving.show(k_page);
  leaving.core.close_requested();
  // Throws away what the close request itself recorded, so the last check sees printing alone.
  leaving.take();
  leaving.core.page_print_requested();
  leaving.core.command(window_command::print);
  EXPECT_EQ(leaving.take(), actions{});

  // A refused page prints only shortly after the user's click or key.
  fake::window refused(app.state, "third");
  refused.show("http://127.0.0.2:8080/");
  // Moves the application's time past the span in which user input still counts as recent, so the
  // first request stands without the user behind it.
  app.advance(std::chrono::seconds(10));
  refused.core.page_print_requested();
  EXPECT_EQ(refused.take(), actions{}) << "without the user";
  // Input is noted on the application's state, not on a window; the request that follows at once
  // is therefore taken as the user's.
  webshell::detail::app_user_input(app.state);
  refused.core.page_print_requested();
  EXPECT_EQ(refused.take(), (actions{"print dialog"})) << "on the user's click";
}

TEST(comforts_print, the_file_name_is_the_pages_title) {
  // The title becomes one plain file name: slashes turn into underscores and leading dots go, so
  // "../a/b" gives "_a_b" and cannot name another folder. A title with nothing but blanks falls
  // back to "page".
  const std::pair<const char*, const char*> cases[] = {
      {"Quarterly report", "Quarterly report"},
      {"", "page"},
      {"  ", "page"},
      {"../a/b", "_a_b"},
      {".hidden", "hidden"},
  };
  for (const auto& [title, name] : cases) EXPECT_EQ(webshell::detail::print_file_name(title), name) << title;
}

TEST(comforts_spelling, the_users_languages_from_the_environment) {
  struct env_case {
    std::map<std::string, std::string> env;
    std::vector<std::string> languages;
  };
  // LC_ALL wins over LC_MESSAGES, and that over LANG; what follows the dot is cut, so
  // "sv_FI.UTF-8@euro" gives "sv_FI". LANGUAGE's entries come first and the locale is added if not
  // yet among them: "x y:1a:en" with en_US loses its two malformed entries and gives "en",
  // "en_US". C and POSIX give no language at all, whatever LANGUAGE says.
  const env_case cases[] = {
      {{}, {}},
      {{{"LANG", "C.UTF-8"}}, {}},
      {{{"LANG", "POSIX"}, {"LANGUAGE", "de"}}, {}},  // LANGUAGE counts only with a locale
      {{{"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"fr_FR"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "sv_FI.UTF-8@euro"}}, {"sv_FI"}},
      {{{"LANG", "pt_BR.UTF-8"}, {"LANGUAGE", "pt_BR:pt:en_GB::en"}}, {"pt_BR", "pt", "en_GB", "en"}},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:en_US"}}, {"de", "en_US"}},
      {{{"LANG", "../../etc/x"}}, {}},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "x y:1a:en"}}, {"en", "en_US"}},
  };
  for (const auto& c : cases) {
    // The environment is passed in as a lookup function that returns null for an unset name, as
    // getenv does, so the test never changes the process's own variables. The pointers stay valid
    // because the table outlives the call.
    const auto got = webshell::detail::spelling_languages([&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    // The message shows the first variable by name, which is LANG in each row that has any; rows
    // with the same LANG look alike when they fail.
    EXPECT_EQ(got, c.languages) << (c.env.empty() ? "" : c.env.begin()->second);
  }
}

TEST(comforts_links, which_schemes_may_go_to_another_application) {
  // The scheme comes back in lower case, so "ZoomMtg" and "zoommtg" are one. It must start with a
  // letter, which rules out "1slack", and the refused schemes are matched in any case, as
  // "JavaScript" shows. Web, mail and phone links are not for this path: route_link deals with
  // them.
  const std::pair<const char*, const char*> cases[] = {
      {"slack://open?team=T1", "slack"},
      {"ZoomMtg://zoom.us/join?confno=1", "zoommtg"},
      {"msteams:/l/meetup-join/x", "msteams"},
      {"web+coffee:x", "web+coffee"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"JavaScript:alert(1)", nullptr},
      {"data:text/html,x", nullptr},
      {"blob:http://127.0.0.1/x", nullptr},
      {"about:blank", nullptr},
      {"webshell://localhost/", nullptr},
      {"https://example.com/", nullptr},
      {"mailto:a@example.com", nullptr},
      {"tel:+1555", nullptr},
      {"1slack:x", nullptr},
      {":x", nullptr},
      {"no scheme", nullptr},
  };
  for (const auto& [target, scheme] : cases) {
    const auto got = webshell::detail::app_link_scheme(target);
    // The null check comes first because a std::string must not be built from a null pointer.
    EXPECT_EQ(got, scheme ? std::optional<std::string>(scheme) : std::nullopt) << target;
  }
}

// Who is asked about a link for another application: an admitted page's own link the user
// followed, for a scheme the system has an application for; nobody else is ever asked.
TEST(comforts_links, only_an_admitted_pages_link_with_an_application_is_asked) {
  struct link_case {
    const char* what;
    const char* page;
    const char* target;
    bool gesture;
    bool new_window;
    bool asked;
  };
  const link_case cases[] = {
      {"an admitted page's link", k_page.c_str(), "slack://open?team=T1", true, false, true},
      {"... opened as a new window", k_page.c_str(), "slack://open?team=T1", true, true, true},
      {"without the user's gesture", k_page.c_str(), "slack://open?team=T1", false, false, false},
      {"a page outside the access policy", "http://127.0.0.2:8080/", "slack://open", true, false, false},
      {"a scheme without an application", k_page.c_str(), "kova-custom:x", true, false, false},
      {"a file", k_page.c_str(), "file:///etc/passwd", true, true, false},
      {"javascript", k_page.c_str(), "javascript:alert(1)", true, false, false},
      {"the asset origin", k_page.c_str(), "webshell://localhost/", true, true, false},
  };
  for (const auto& c : cases) {
    fake::application app;
    fake::window w(app.state);
    // file, javascript and webshell are given applications on purpose: their rows then fail
    // because of the scheme itself, not because nothing could open it. kova-custom is left out, so
    // that row tests the missing application.
    w.applications = {{"slack", "Slack"}, {"file", "Files"}, {"javascript", "Script"}, {"webshell", "Shell"}};
    w.show(c.page);
    // Input is noted in every row, also in the one without a gesture. That row shows that recent
    // input does not stand in for the request's own gesture flag.
    webshell::detail::app_user_input(app.state);
    if (c.new_window) {
      (void)w.core.new_window_requested({c.target, c.gesture, false, std::nullopt});
    } else {
      // False in asked and refused rows alike: the engine never follows such a link in the window,
      // even while the question is still open.
      EXPECT_FALSE(w.core.navigation_requested({c.target, c.gesture, true})) << c.what;
    }
    // Each row has its own application and window, so the question's number is 1 every time.
    const actions expected = c.asked ? actions{link_question(1, k_origin, "slack", "Slack")} : actions{};
    EXPECT_EQ(w.take(), expected) << c.what;
    EXPECT_EQ(fake::take_app_actions(), actions{}) << c.what << ": nothing opens before the answer";
  }
}

// Asked once per scheme and origin when the user allows it always; otherwise each time, one
// question at a time; the link goes to the desktop on the user's yes.
TEST(comforts_links, the_answer_is_remembered_per_scheme_and_origin) {
  fake::application app;
  fake::window w(app.state);
  w.applications = {{"slack", "Slack"}, {"zoommtg", "Zoom"}};
  w.show(k_page);
  // Every click notes user input first, so a missing question in a later step is due to an open
  // question or a remembered answer, not to missing input.
  const auto click = [&](const char* target) {
    return [target, &app](window_core& c) {
      webshell::detail::app_user_input(app.state);
      EXPECT_FALSE(c.navigation_requested({target, true, true}));
    };
  };
  // The user answers the question the window shows now (or, `stale`, one long gone).
  const auto answer = [&w](question_answer a, bool stale = false) {
    // The current question's number is read when the step runs. The stale answer names question 1,
    // which was denied long before; the core must return false for it and remember nothing.
    return [&w, a, stale](window_core& c) {
      EXPECT_EQ(c.question_answered(stale ? 1 : w.last_question.id, a), !stale);
    };
  };
  // The zoommtg click during the open question is dropped, not queued, and takes no number: the
  // next question is 2. Deny and a plain allow are not remembered, so slack is asked as 2 and
  // again as 3; after "always" it opens at once. The stale "always" grants nothing either, since
  // zoommtg is still asked as 4.
  play(w,
       {
           {"a slack link", click("slack://open?a=1"), {link_question(1, k_origin, "slack", "Slack")}},
           {"another while the question is open", click("zoommtg://x"), {}},
           {"no", answer(question_answer::deny), {}},
           {"asked again", click("slack://open?a=1"), {link_question(2, k_origin, "slack", "Slack")}},
           {"yes, this once", answer(question_answer::allow), {}, {"open slack://open?a=1"}},
           {"asked again", click("slack://open?a=2"), {link_question(3, k_origin, "slack", "Slack")}},
           {"yes, always", answer(question_answer::allow_always), {}, {"open slack://open?a=2"}},
           {"no question any more", click("slack://open?a=3"), {}, {"open slack://open?a=3"}},
           {"an answer nobody asked for", answer(question_answer::allow_always, true), {}},
           {"another scheme is asked", click("zoommtg://x"), {link_question(4, k_origin, "zoommtg", "Zoom")}},
           {"the window closed the question", answer(question_answer::dismissed), {}},
       });
  // Another origin is asked; the answer stays with the origin that was asked about.
  w.show("http://127.0.0.1:9090/");
  // Only the port differs from k_page, which is enough to make another origin, so the "always"
  // given to port 8080 does not count here. The question is left open for the next steps.
  play(w, {{"another origin",
            click("slack://open"),
            {link_question(5, "http://127.0.0.1:9090", "slack", "Slack")}}});
  w.show(k_page);
  // Question 5 is answered while a page of port 8080 is showing. The link still opens, and the
  // answer must be stored for port 9090, the origin named in the question.
  play(w,
       {
           {"the answer after navigating", answer(question_answer::allow_always), {}, {"open slack://open"}},
           {"the first origin still needs no question", click("slack://b"), {}, {"open slack://b"}},
       });
  // Another path of the same origin. That slack now opens without a question proves that the late
  // answer was stored for port 9090.
  w.show("http://127.0.0.1:9090/x");
  play(w, {{"and the second none either", click("slack://c"), {}, {"open slack://c"}}});
  // The question's buttons, the default first.
  ASSERT_EQ(w.last_question.buttons.size(), 3u);
  // The default button allows just this one link; the lasting permission takes a deliberate choice
  // of the second button.
  EXPECT_EQ(w.last_question.buttons[0].means, question_answer::allow);
  EXPECT_EQ(w.last_question.buttons[1].means, question_answer::allow_always);
  EXPECT_EQ(w.last_question.buttons[2].means, question_answer::deny);
}

// Where the engine does not say which frame follows a link, the focus does: a link of a frame of
// another origin is never asked about in the page's name, and a late answer of a document that has
// gone counts for nothing.
TEST(comforts_links, a_link_of_no_known_frame_is_asked_only_when_the_focus_is_the_pages) {
  struct focus_case {
    const char* what;
    std::optional<std::string> focus;  // what the script in the page's document answers
    bool navigate_first;               // another origin's page commits before the answer
    bool asked;
  };
  // Only the answer "page" leads to a question. A failed script counts as no, and so does a right
  // answer that arrives after its document has gone.
  const focus_case cases[] = {
      {"the page has the focus", std::string("page"), false, true},
      {"a frame of another origin has it", std::string("frame"), false, false},
      {"the script failed", std::nullopt, false, false},
      {"the page has gone by the answer", std::string("page"), true, false},
  };
  for (const auto& c : cases) {
    fake::application app;
    fake::window w(app.state);
    w.applications = {{"slack", "Slack"}};
    w.show(k_page);
    webshell::detail::app_user_input(app.state);
    webshell::detail::navigation_request n{"slack://open", true, true};
    // With the frame unknown, the core first runs a script in the page's document, recorded as
    // "evaluate", and asks nothing until that has answered.
    n.frame_known = false;
    EXPECT_FALSE(w.core.navigation_requested(n));
    EXPECT_EQ(w.take(), actions{"evaluate"}) << c.what;
    // Stops the test here if no script was run, since front() of an empty list is undefined.
    ASSERT_EQ(w.evaluations.size(), 1u);
    if (c.navigate_first) w.show("http://127.0.0.1:9090/");
    // The test plays the engine and hands over the script's result, or no value for a failure. In
    // the last row this happens after the other page has committed.
    w.evaluations.front()(c.focus);
    const actions expected = c.asked ? actions{link_question(1, k_origin, "slack", "Slack")} : actions{};
    EXPECT_EQ(w.take(), expected) << c.what;
  }
}

// The shell's own menu saves what the user chose there, of any origin; that alone does not let a
// frame of another origin start a download of its own.
TEST(comforts_downloads, the_shells_menu_saves_what_a_frame_could_not) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  download_request d;
  d.url = "http://127.0.0.2:8080/image.png";
  EXPECT_FALSE(w.core.download_requested(d)) << "a frame of another origin on its own";
  // The menu notes the address and asks the window to download it; the engine then comes back with
  // an ordinary download request for that same address.
  w.core.shell_menu_download(d.url);
  EXPECT_EQ(w.take(), (actions{"download " + d.url}));
  // This request matches the noted address and uses it up. If the note stayed, the frame could
  // repeat the download by itself, which the next check rules out.
  EXPECT_TRUE(w.core.download_requested(d)) << "the menu's download";
  EXPECT_FALSE(w.core.download_requested(d)) << "once only";
}

// Where the engine's context menu does not say what it was opened on, the shell's script reports
// what the user right-clicked in whichever frame (a popup's too); the menu that opens next saves
// that, and only that.
TEST(comforts_downloads, the_context_menu_saves_what_was_right_clicked_in_any_frame) {
  using webshell::detail::menu_item;
  using webshell::detail::menu_target;
  // A linked image: link and image are both set and media is empty, so one report serves the rows
  // that save the link, the image and nothing.
  const menu_target in_frame{"http://127.0.0.2:8080/file.zip", "http://127.0.0.2:8080/cat.png", ""};
  const menu_target video{"", "", "http://127.0.0.1:8080/talk.webm"};
  struct menu_case {
    const char* what;
    std::vector<menu_target> reported;  // right-clicks reported before the menu opened
    int menus;                          // menus opened after them (2: the second without a report)
    std::vector<menu_target> after;     // reported once it was open (the next right-click)
    menu_item chosen;
    const char* saved;  // nullptr: nothing
  };
  // Opening a menu takes the last report and leaves none behind. With in_frame reported, the menu
  // opened and video reported after it, choosing the link still saves file.zip; a second menu
  // without a report of its own has nothing to save.
  const menu_case cases[] = {
      {"a frame's link", {in_frame}, 1, {}, menu_item::link, "http://127.0.0.2:8080/file.zip"},
      {"a frame's image", {in_frame}, 1, {}, menu_item::image, "http://127.0.0.2:8080/cat.png"},
      {"no media where an image was right-clicked", {in_frame}, 1, {}, menu_item::media, nullptr},
      {"the last right-click before the menu",
       {in_frame, video},
       1,
       {},
       menu_item::media,
       "http://127.0.0.1:8080/talk.webm"},
      {"a report after the menu opened is the next menu's",
       {in_frame},
       1,
       {video},
       menu_item::link,
       "http://127.0.0.2:8080/file.zip"},
      {"a menu over a document without the script saves nothing", {}, 1, {}, menu_item::link, nullptr},
      {"an earlier menu's right-click is not the next menu's", {in_frame}, 2, {}, menu_item::link, nullptr},
  };
  // The whole table runs twice, on a main window and on a popup opened from it, because a popup
  // must keep to the same rules.
  for (const bool popup : {false, true}) {
    for (const auto& c : cases) {
      fake::application app;
      fake::window main(app.state);
      main.show(k_page);
      fake::window child(app.state, "popup", &main.core);
      fake::window& w = popup ? child : main;
      if (popup) w.show("http://127.0.0.1:8080/sign-in");
      // Drops what setting up the windows recorded, so only the menu's download is compared.
      w.take();
      // The order of these calls is what is tested: reports before the menu opens belong to it,
      // later ones do not, and the choice comes last.
      for (const auto& t : c.reported) w.core.context_menu_target(t);
      for (int i = 0; i < c.menus; ++i) w.core.context_menu_opened();
      for (const auto& t : c.after) w.core.context_menu_target(t);
      w.core.context_menu_save(c.chosen);
      const std::string what = std::string(c.what) + (popup ? " (popup)" : "");
      EXPECT_EQ(w.take(), c.saved ? actions{std::string("download ") + c.saved} : actions{}) << what;
    }
  }
}

TEST(comforts_downloads, notices_while_a_download_runs_and_when_it_ends) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  // A total of 0 means the size is not known; the notice then gives the amount received instead of
  // a percentage.
  const auto progress = [](std::uint64_t id, std::uint64_t received, std::uint64_t total) {
    return [=](window_core& c) { c.download_progress(id, "report.pdf", received, total); };
  };
  // The request without input has to come before the one with it, as input once noted stays recent
  // for a while and would let both through.
  const auto folder = [&app](std::uint64_t id, bool input) {
    return [=, &app](window_core& c) {
      if (input) webshell::detail::app_user_input(app.state);
      c.download_folder_requested(id);
    };
  };
  // A notice changes only when its text would: 10 of 2,000,000 bytes is still 0 % and records
  // nothing, 800,000 is 40 %. A finished download offers its folder, with the space in its path
  // written as %20; a failed one opens none even on a click. Dismissing a notice a second time
  // does nothing.
  play(w, {
              {"the first part", progress(1, 0, 2'000'000), {"download 1 report.pdf — 0 % of 2.0 MB"}},
              {"a part within the same percent", progress(1, 10, 2'000'000), {}},
              {"40 %", progress(1, 800'000, 2'000'000), {"download 1 report.pdf — 40 % of 2.0 MB"}},
              {"a size not known", progress(2, 1'500, 0), {"download 2 report.pdf — 1.5 kB"}},
              {"done",
               [](window_core& c) { c.download_done(1, "report.pdf", "/home/u/My Files/report.pdf"); },
               {"download 1 report.pdf downloaded [folder]"}},
              {"failed",
               [](window_core& c) { c.download_failed(2, "report.pdf", "Connection closed"); },
               {"download 2 Could not download report.pdf: Connection closed"}},
              {"the folder without the user's input", folder(1, false), {}},
              {"the folder on a click", folder(1, true), {}, {"open file:///home/u/My%20Files"}},
              {"a failed download has no folder", folder(2, true), {}},
              {"closed", [](window_core& c) { c.download_dismissed(1); }, {"download 1 gone"}},
              {"closed twice", [](window_core& c) { c.download_dismissed(1); }, {}},
          });
}

TEST(comforts_downloads, sizes_and_folders) {
  // Units are steps of 1000, with one decimal below ten and none above: 1,499 gives "1.5 kB",
  // 12,345,678 gives "12 MB". 999,500 would round to 1000 kB and so moves up to "1.0 MB", while
  // 999,499 stays "999 kB". TB is the largest unit, hence "7000 TB".
  const std::pair<std::uint64_t, const char*> sizes[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {999, "999 bytes"},
      {1000, "1.0 kB"},
      {1'499, "1.5 kB"},
      {999'499, "999 kB"},
      {999'500, "1.0 MB"},
      {12'345'678, "12 MB"},
      {5'000'000'000, "5.0 GB"},
      {7'000'000'000'000'000, "7000 TB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(webshell::detail::size_text(bytes), text) << bytes;
  // The file's name is cut off and the rest is percent-encoded, since a bare # or ? would end the
  // path in a file address and % would start an escape. A file in the root keeps the slash; a
  // relative or empty path has no address.
  const std::pair<const char*, const char*> folders[] = {
      {"/home/u/Downloads/a.txt", "file:///home/u/Downloads"},
      {"/a.txt", "file:///"},
      {"/home/u/#%?/x", "file:///home/u/%23%25%3F"},
      {"relative/a.txt", nullptr},
      {"", nullptr},
  };
  for (const auto& [path, folder] : folders) {
    EXPECT_EQ(webshell::detail::folder_address(path),
              folder ? std::optional<std::string>(folder) : std::nullopt)
        << path;
  }
}

}  // namespace
