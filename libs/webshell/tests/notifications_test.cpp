// The shell's Notification object (js/notifications.js) as the core answers it, where the backend
// shows notifications itself: who may ask and show, what the permission reads when the system
// refuses the application, identifiers unique across documents, and clicks.
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "fake_backend.hpp"

namespace {

namespace fake = webshell::detail::fake;
using actions = std::vector<std::string>;
using webshell::detail::message_sender;
using webshell::detail::notification_answer;
using webshell::detail::question_answer;

const std::string k_page = "http://127.0.0.1:8080/app";
const std::string k_origin = "http://127.0.0.1:8080";

using fake::message;

// Posts `members` as the window's own document (or `sender`) and returns the answer, once given.
struct posted {
  posted(fake::window& w, std::map<std::string, std::string> members,
         message_sender sender = {true, k_origin}) {
    message m(std::move(members));
    w.core.notification_message(m, sender, [this](notification_answer a) {
      EXPECT_FALSE(answer.has_value()) << "answered twice";
      answer = std::move(a);
    });
  }
  std::optional<notification_answer> answer;
};

notification_answer word(const char* w) {
  return std::string(w);
}

// The permission: asked with the shell's question, and "granted" only once the system allows the
// application too; the user's yes with the system's no reads "denied", also on a later query.
TEST(notifications, the_permission_reads_granted_only_when_the_system_agrees) {
  for (const bool system : {true, false}) {
    SCOPED_TRACE(system ? "the system allows" : "the system refuses");
    fake::application app;
    fake::window w(app.state);
    w.show(k_page);
    EXPECT_EQ(posted(w, {{"kind", "state"}}).answer, word("default"));
    posted request(w, {{"kind", "request"}});
    EXPECT_EQ(request.answer, std::nullopt) << "the user is asked";
    EXPECT_EQ(w.take(), (actions{"ask 1 Permission: " + k_origin + " wants to show notifications"}));
    EXPECT_TRUE(w.core.question_answered(w.last_question.id, question_answer::allow));
    EXPECT_EQ(fake::take_app_actions(), (actions{"authorize notifications"}));
    auto authorizations = fake::take_authorizations();
    ASSERT_EQ(authorizations.size(), 1u);
    EXPECT_EQ(request.answer, std::nullopt) << "not before the system answered";
    authorizations[0](system);
    EXPECT_EQ(request.answer, word(system ? "granted" : "denied"));
    // A later query asks the system again (it answers at once once it knows).
    posted state(w, {{"kind", "state"}});
    authorizations = fake::take_authorizations();
    ASSERT_EQ(authorizations.size(), 1u);
    authorizations[0](system);
    EXPECT_EQ(state.answer, word(system ? "granted" : "denied"));
    fake::take_app_actions();
  }
  // Refused by the user: no question of the system's, and "denied".
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  posted request(w, {{"kind", "request"}});
  EXPECT_TRUE(w.core.question_answered(w.last_question.id, question_answer::deny));
  EXPECT_EQ(request.answer, word("denied"));
  EXPECT_EQ(posted(w, {{"kind", "state"}}).answer, word("denied"));
  EXPECT_TRUE(fake::take_authorizations().empty());
}

// Who is heard at all, and what shows.
TEST(notifications, only_the_allowed_pages_own_document_shows_notifications) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  app.state.remembered.remember(k_origin, "notifications", true);
  fake::take_app_actions();
  struct show_case {
    const char* what;
    std::map<std::string, std::string> members;
    message_sender sender;
    notification_answer answer;  // monostate: none yet (shown, waiting for the system)
  };
  const std::string long_title(2000, 't');
  const show_case cases[] = {
      {"a frame of the page",
       {{"kind", "show"}, {"id", "1"}, {"title", "a"}, {"body", ""}},
       {false, k_origin},
       std::monostate{}},
      {"another origin",
       {{"kind", "show"}, {"id", "1"}, {"title", "a"}, {"body", ""}},
       {true, std::string("http://127.0.0.2:8080")},
       false},
      {"a title without end",
       {{"kind", "show"}, {"id", "1"}, {"title", long_title}, {"body", ""}},
       {true, k_origin},
       false},
      {"no number", {{"kind", "show"}, {"title", "a"}, {"body", ""}}, {true, k_origin}, std::monostate{}},
      {"not a message", {{"what", "show"}}, {true, k_origin}, std::monostate{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posted(w, c.members, c.sender).answer, c.answer) << c.what;
    EXPECT_TRUE(fake::take_app_actions().empty()) << c.what;
  }
  posted shown(w, {{"kind", "show"}, {"id", "1"}, {"title", "Standup"}, {"body", "in five minutes"}});
  EXPECT_EQ(fake::take_app_actions(), (actions{"show notification main/1 Standup: in five minutes"}));
  fake::take_shown_notifications().at(0)(true);
  EXPECT_EQ(shown.answer, notification_answer(true));
  posted(w, {{"kind", "close"}, {"id", "1"}});
  EXPECT_EQ(fake::take_app_actions(), (actions{"remove notification main/1"}));
}

// Identifiers are the run's, not the document's: the next document's first notification is a new
// one, which neither replaces the earlier one nor takes its clicks.
TEST(notifications, identifiers_are_unique_across_documents_and_clicks_reach_their_own) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  app.state.remembered.remember(k_origin, "notifications", true);
  posted(w, {{"kind", "show"}, {"id", "1"}, {"title", "first"}, {"body", ""}});
  w.show(k_page + "?next");
  posted(w, {{"kind", "show"}, {"id", "1"}, {"title", "second"}, {"body", ""}});
  EXPECT_EQ(fake::take_app_actions(),
            (actions{"show notification main/1 first: ", "show notification main/2 second: "}));
  fake::take_shown_notifications();
  // The old document's notification brings the window forward; its document has gone.
  webshell::detail::app_notification_clicked(app.state, "main/1");
  EXPECT_EQ(w.take(), (actions{"present"}));
  webshell::detail::app_notification_clicked(app.state, "main/2");
  EXPECT_EQ(w.take(), (actions{"present", "run script"}));
  EXPECT_EQ(w.last_script,
            "window.dispatchEvent(new CustomEvent(\"webshell_notifications:click\", {detail: \"1\"}));");
  webshell::detail::app_notification_clicked(app.state, "main/2");
  EXPECT_TRUE(w.take().empty()) << "clicked once";
  // Closing names the document's own: the old one's number 1 is not the new one's.
  posted(w, {{"kind", "close"}, {"id", "1"}});
  EXPECT_TRUE(fake::take_app_actions().empty());
}

}  // namespace
