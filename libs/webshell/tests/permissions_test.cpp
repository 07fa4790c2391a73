// What pages may ask the user for, and the answers the shell remembers.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fake_backend.hpp"

namespace {

using webshell::detail::capability;
using webshell::detail::permission_request;
using webshell::detail::permission_state;
using webshell::detail::permission_verdict;
namespace fake = webshell::detail::fake;

const std::string k_page = "http://127.0.0.1:8080/app";
const std::string k_origin = "http://127.0.0.1:8080";

permission_request ask_for(std::vector<capability> what, std::string origin = k_origin) {
  return {std::move(what), std::move(origin), {}};
}

using webshell::detail::question_answer;

// The engine's request `r` reported to the window; the decision it got, once it got one.
struct asked {
  asked(fake::window& w, const permission_request& r) {
    w.core.ask_permission(r, [this](bool allowed) {
      EXPECT_FALSE(decided.has_value()) << "decided twice";
      decided = allowed;
    });
  }
  std::optional<bool> decided;
};

// Who is refused without a question, and who is asked.
TEST(permissions, only_an_admitted_pages_own_document_is_asked) {
  struct request_case {
    const char* what;
    const char* page;  // "" : nothing committed (the error page)
    permission_request request;
    permission_verdict verdict;
  };
  const request_case cases[] = {
      {"the admitted page itself", k_page.c_str(), ask_for({capability::notifications}),
       permission_verdict::ask},
      {"the engine does not name the frame", k_page.c_str(), ask_for({capability::camera}, ""),
       permission_verdict::ask},
      {"a frame of another origin", k_page.c_str(),
       ask_for({capability::notifications}, "http://127.0.0.2:8080"), permission_verdict::deny},
      {"a page outside the access policy", "http://127.0.0.2:8080/", ask_for({capability::camera}, ""),
       permission_verdict::deny},
      {"the error page", "", ask_for({capability::notifications}, ""), permission_verdict::deny},
      {"nothing asked for", k_page.c_str(), ask_for({}), permission_verdict::deny},
  };
  for (const auto& c : cases) {
    fake::application app;
    fake::window w(app.state);
    if (*c.page != '\0') w.show(c.page);
    EXPECT_EQ(w.core.permission_requested(c.request), c.verdict) << c.what;
  }
}

// An answer is remembered per origin and capability: the same page is not asked again, navigator's
// query tells the truth, and a part refused refuses the whole request.
TEST(permissions, answers_are_remembered_and_queried) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  const auto notify = ask_for({capability::notifications});
  EXPECT_EQ(w.core.permission_query(capability::notifications, k_origin), permission_state::prompt);
  asked first(w, notify);
  EXPECT_EQ(first.decided, std::nullopt) << "the user is asked";
  EXPECT_EQ(w.take(),
            (std::vector<std::string>{"ask 1 Permission: " + k_origin + " wants to show notifications"}));
  EXPECT_TRUE(w.core.question_answered(w.last_question.id, question_answer::allow));
  EXPECT_EQ(first.decided, true);
  EXPECT_EQ(asked(w, notify).decided, true) << "allowed without a question";
  EXPECT_TRUE(w.take().empty());
  EXPECT_EQ(w.core.permission_query(capability::notifications, k_origin), permission_state::granted);
  EXPECT_EQ(w.core.permission_query(capability::notifications, "http://127.0.0.2:8080"),
            permission_state::denied);

  const auto camera = ask_for({capability::camera});
  asked refused(w, camera);
  EXPECT_TRUE(w.core.question_answered(w.last_question.id, question_answer::deny));
  EXPECT_EQ(refused.decided, false);
  EXPECT_EQ(w.core.permission_query(capability::camera, k_origin), permission_state::denied);
  // Camera and microphone together: the camera was refused, so the request is, without a question.
  EXPECT_EQ(w.core.permission_requested(ask_for({capability::camera, capability::microphone})),
            permission_verdict::deny);
  // Another origin's page knows nothing of these answers.
  w.show("http://127.0.0.1:9090/");
  EXPECT_EQ(w.core.permission_requested(ask_for({capability::notifications}, "")), permission_verdict::ask);
}

// Sharing the screen asks every time: an answer is never kept, neither allowed nor refused, nor
// one an earlier version kept in the file; camera and microphone stay kept beside it.
TEST(permissions, sharing_the_screen_asks_every_time) {
  std::string dir = ::testing::TempDir() + "screen-XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string file = dir + "/permissions.json";
  std::ofstream(file) << R"({"answers": [{"origin": ")" << k_origin
                      << R"(", "what": "display-capture", "allowed": true}]})";
  fake::application app;
  app.state.remembered = webshell::detail::answers(file);
  fake::window w(app.state);
  w.show(k_page);
  const auto screen = ask_for({capability::display_capture});
  EXPECT_EQ(w.core.permission_requested(screen), permission_verdict::deny) << "the user did nothing";
  for (const auto answer : {question_answer::allow, question_answer::deny, question_answer::allow}) {
    webshell::detail::app_user_input(app.state);
    asked share(w, screen);
    EXPECT_EQ(share.decided, std::nullopt) << "the user is asked, whatever was answered before";
    EXPECT_TRUE(w.core.question_answered(w.last_question.id, answer));
    EXPECT_EQ(share.decided, answer == question_answer::allow);
  }
  app.advance(webshell::detail::k_input_window + std::chrono::milliseconds(1));
  EXPECT_EQ(w.core.permission_requested(screen), permission_verdict::deny) << "long after the input";
  asked camera(w, ask_for({capability::camera}));
  EXPECT_TRUE(w.core.question_answered(w.last_question.id, question_answer::allow));
  EXPECT_EQ(asked(w, ask_for({capability::camera})).decided, true) << "the camera's answer is kept";
  const webshell::detail::answers next_start(file);
  EXPECT_EQ(next_start.find(k_origin, "display-capture"), std::nullopt);
  EXPECT_EQ(next_start.find(k_origin, "camera"), true);
  std::filesystem::remove_all(dir);
}

// Where the shell shows notifications itself: only the window's own document, of the origin the
// user allowed, shows one; not a frame, not another origin, not before the answer.
TEST(permissions, only_an_allowed_pages_own_document_shows_notifications) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  EXPECT_FALSE(w.core.notification_allowed(k_origin, true)) << "nothing was answered yet";
  asked notify(w, ask_for({capability::notifications}));
  EXPECT_TRUE(w.core.question_answered(w.last_question.id, question_answer::allow));
  struct show_case {
    const char* what;
    std::string origin;
    bool main_frame;
    bool allowed;
  };
  const show_case cases[] = {{"the allowed page", k_origin, true, true},
                             {"a frame of the same origin", k_origin, false, false},
                             {"another origin", "http://127.0.0.2:8080", true, false},
                             {"no origin at all", "", true, false}};
  for (const auto& c : cases)
    EXPECT_EQ(w.core.notification_allowed(c.origin, c.main_frame), c.allowed) << c.what;
  w.show("http://127.0.0.1:9090/");
  EXPECT_FALSE(w.core.notification_allowed("http://127.0.0.1:9090", true)) << "another page, never asked";
}

// A page cannot keep the user answering: one question at a time, and a question closed without an
// answer is not asked again in the same document.
TEST(permissions, a_page_cannot_keep_the_user_answering) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  const auto geo = ask_for({capability::geolocation});
  asked first(w, geo);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(asked(w, ask_for({capability::clipboard_read})).decided, false) << i;
  }
  EXPECT_EQ(w.take().size(), 1u) << "one question";
  EXPECT_TRUE(w.core.question_answered(w.last_question.id, question_answer::dismissed));
  EXPECT_EQ(first.decided, false);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(w.core.permission_requested(geo), permission_verdict::deny) << i;
  EXPECT_EQ(w.core.permission_query(capability::geolocation, k_origin), permission_state::prompt)
      << "nothing was answered";
  // The clipboard was never asked: it may be, once the other question is gone.
  EXPECT_EQ(w.core.permission_requested(ask_for({capability::clipboard_read})), permission_verdict::ask);
  // The next document may be asked again.
  w.core.committed(k_page + "?again", false);
  EXPECT_EQ(w.core.permission_requested(geo), permission_verdict::ask);
}

// The answers file: written whole, for the user alone, read back by the next start, and gone once
// the user forgets the answers.
TEST(permissions, answers_outlive_the_run_and_can_be_forgotten) {
  std::string dir = ::testing::TempDir() + "answers-XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string file = dir + "/permissions.json";
  {
    webshell::detail::answers a(file);
    a.remember(k_origin, "notifications", true);
    a.remember(k_origin, "camera", false);
    a.remember("https://app.example", "open-link:slack", true);
  }
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "a temporary file was left";

  webshell::detail::answers again(file);
  EXPECT_EQ(again.find(k_origin, "notifications"), true);
  EXPECT_EQ(again.find(k_origin, "camera"), false);
  EXPECT_EQ(again.find(k_origin, "geolocation"), std::nullopt);
  EXPECT_EQ(again.origins("notifications").first, std::vector<std::string>{k_origin});
  again.forget_all();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(webshell::detail::answers(file).find(k_origin, "notifications"), std::nullopt);

  // A damaged file counts as no answers, and the next answer replaces it.
  std::ofstream(file) << "{not json";
  webshell::detail::answers damaged(file);
  EXPECT_EQ(damaged.find(k_origin, "notifications"), std::nullopt);
  damaged.remember(k_origin, "notifications", false);
  EXPECT_EQ(webshell::detail::answers(file).find(k_origin, "notifications"), false);
  std::filesystem::remove_all(dir);
}

// Every wait on the user ends in one answer: a window that cannot show the question answers it
// through the same path (and may ask again later), and a window that closes refuses what it asked.
TEST(permissions, every_question_ends_in_one_answer) {
  fake::application app;
  auto w = std::make_unique<fake::window>(app.state);
  w->show(k_page);
  w->cannot_ask = true;
  asked first(*w, ask_for({capability::geolocation}));
  EXPECT_EQ(first.decided, false) << "answered, dismissed, at once";
  EXPECT_EQ(w->core.permission_query(capability::geolocation, k_origin), permission_state::prompt);
  w->cannot_ask = false;
  asked next(*w, ask_for({capability::camera}));
  EXPECT_EQ(next.decided, std::nullopt) << "the window asks again: its question is not left open";
  const auto id = w->last_question.id;
  asked waiting(*w, ask_for({capability::notifications}));
  EXPECT_EQ(waiting.decided, false) << "one question at a time";
  // The window goes before the user answers: what it asked is refused, and a late answer is not heard.
  w.reset();
  EXPECT_EQ(next.decided, false);
  webshell::detail::app_question_answered(app.state, id, question_answer::allow);
  EXPECT_EQ(app.state.remembered.find(k_origin, "camera"), std::nullopt);
}

// The answer is the asking origin's alone, whatever the window shows by the time it comes.
TEST(permissions, the_answer_belongs_to_the_origin_asked_about) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  asked a(w, ask_for({capability::microphone}, ""));
  const auto id = w.last_question.id;
  w.show("http://127.0.0.1:9090/");
  webshell::detail::app_question_answered(app.state, id, question_answer::allow);
  EXPECT_EQ(a.decided, true);
  EXPECT_EQ(app.state.remembered.find(k_origin, "microphone"), true);
  EXPECT_EQ(app.state.remembered.find("http://127.0.0.1:9090", "microphone"), std::nullopt);
  EXPECT_EQ(w.core.permission_query(capability::microphone, "http://127.0.0.1:9090"),
            permission_state::prompt);
}

// navigator.permissions.query and enumerateDevices: the names the shell answers for.
TEST(permissions, queries_by_name_and_device_names) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  app.state.remembered.remember(k_origin, "camera", true);
  app.state.remembered.remember(k_origin, "display-capture", true);
  app.state.remembered.remember(k_origin, "open-link", true);
  struct name_case {
    const char* name;
    permission_state state;
  };
  const name_case cases[] = {
      {"camera", permission_state::granted},
      {"microphone", permission_state::prompt},
      {"notifications", permission_state::prompt},
      {"geolocation", permission_state::prompt},
      {"clipboard-read", permission_state::prompt},
      {"display-capture", permission_state::denied},
      {"open-link", permission_state::denied},
      {"midi", permission_state::denied},
      {"", permission_state::denied},
  };
  for (const auto& c : cases) EXPECT_EQ(w.core.permission_query(c.name, k_origin), c.state) << c.name;
  EXPECT_EQ(w.core.permission_query("camera", "http://127.0.0.2:8080"), permission_state::denied);
  EXPECT_TRUE(w.core.device_names_allowed()) << "the camera is allowed";
  w.show("http://127.0.0.1:9090/");
  EXPECT_FALSE(w.core.device_names_allowed()) << "another origin was never allowed either";
}

// The answers' file: where it is on every platform, and a damaged entry is skipped, never fatal.
TEST(permissions, the_answers_file_is_read_defensively) {
  using webshell::detail::answers_file;
  EXPECT_EQ(answers_file("/home/u/.local/share", "app.example"),
            "/home/u/.local/share/app.example/permissions.json");
  EXPECT_EQ(answers_file("/Users/u/Library/Application Support/", "app.example"),
            "/Users/u/Library/Application Support/app.example/permissions.json");
  EXPECT_EQ(answers_file("", "app.example"), "");
  EXPECT_EQ(answers_file("/d", ".."), "");
  EXPECT_EQ(answers_file("/d", "a/b"), "");
  EXPECT_EQ(answers_file("/d", ""), "");

  std::string dir = ::testing::TempDir() + "answers-XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string file = dir + "/app.example/permissions.json";
  std::filesystem::create_directory(dir + "/app.example");
  std::ofstream(file) << R"({"answers": [
    {"origin": "http://127.0.0.1:8080", "what": "notifications", "allowed": true},
    {"origin": "not an origin", "what": "notifications", "allowed": true},
    {"origin": "http://127.0.0.1:8080/path", "what": "camera", "allowed": true},
    {"origin": "null", "what": "camera", "allowed": true},
    {"origin": "http://127.0.0.1:8081", "what": "camera", "allowed": "yes"},
    {"origin": 7, "what": "camera", "allowed": true},
    "text",
    {"origin": "https://app.example", "what": "open-link:slack", "allowed": false}
  ]})";
  testing::internal::CaptureStderr();
  webshell::detail::answers read(file);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("skipped 6 entries of " + file), std::string::npos) << log;
  EXPECT_EQ(read.origins("notifications").first, std::vector<std::string>{"http://127.0.0.1:8080"});
  EXPECT_TRUE(read.origins("camera").first.empty());
  EXPECT_EQ(read.find("https://app.example", "open-link:slack"), false);
  for (const char* text : {"[]", "{\"answers\": 3}", "7", ""}) {
    std::ofstream(file) << text;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(webshell::detail::answers(file).origins("notifications").first.empty()) << text;
    (void)testing::internal::GetCapturedStderr();
  }
  // The application's directory is made when the first answer is kept.
  std::filesystem::remove_all(dir + "/app.example");
  webshell::detail::answers fresh(file);
  fresh.remember("http://127.0.0.1:8080", "camera", true);
  EXPECT_EQ(webshell::detail::answers(file).find("http://127.0.0.1:8080", "camera"), true);
  std::filesystem::remove_all(dir);
}

TEST(permissions, questions_read_in_plain_words) {
  using webshell::detail::describe;
  EXPECT_EQ(describe({capability::notifications}), "show notifications");
  EXPECT_EQ(describe({capability::camera, capability::microphone}), "use your camera and microphone");
  EXPECT_EQ(describe({capability::microphone}), "use your microphone");
  EXPECT_EQ(describe({capability::display_capture, capability::microphone}),
            "share your screen and use your microphone");
  EXPECT_EQ(describe({capability::open_link}, "slack"), "open slack: links with another application");
  EXPECT_EQ(webshell::detail::question_text("http://a.test:8080", {{capability::camera}, "", ""}),
            "http://a.test:8080 wants to use your camera");
}

}  // namespace
