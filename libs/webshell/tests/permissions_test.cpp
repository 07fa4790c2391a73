// What pages may ask the user for, and the answers the shell remembers.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
  ASSERT_EQ(w.core.permission_requested(notify), permission_verdict::ask);
  w.core.permission_answered(notify, true, true);
  EXPECT_EQ(w.core.permission_requested(notify), permission_verdict::allow);
  EXPECT_EQ(w.core.permission_query(capability::notifications, k_origin), permission_state::granted);
  EXPECT_EQ(w.core.permission_query(capability::notifications, "http://127.0.0.2:8080"),
            permission_state::denied);

  const auto camera = ask_for({capability::camera});
  ASSERT_EQ(w.core.permission_requested(camera), permission_verdict::ask);
  w.core.permission_answered(camera, false, true);
  EXPECT_EQ(w.core.permission_query(capability::camera, k_origin), permission_state::denied);
  // Camera and microphone together: the camera was refused, so the request is, without a question.
  EXPECT_EQ(w.core.permission_requested(ask_for({capability::camera, capability::microphone})),
            permission_verdict::deny);
  // Another origin's page knows nothing of these answers.
  w.show("http://127.0.0.1:9090/");
  EXPECT_EQ(w.core.permission_requested(ask_for({capability::notifications}, "")), permission_verdict::ask);
}

// Where the shell shows notifications itself: only the window's own document, of the origin the
// user allowed, shows one; not a frame, not another origin, not before the answer.
TEST(permissions, only_an_allowed_pages_own_document_shows_notifications) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  EXPECT_FALSE(w.core.notification_allowed(k_origin, true)) << "nothing was answered yet";
  const auto notify = ask_for({capability::notifications});
  ASSERT_EQ(w.core.permission_requested(notify), permission_verdict::ask);
  w.core.permission_answered(notify, true, true);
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
  ASSERT_EQ(w.core.permission_requested(geo), permission_verdict::ask);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(w.core.permission_requested(ask_for({capability::clipboard_read})), permission_verdict::deny)
        << i;
  }
  w.core.permission_answered(geo, false, false);  // closed without an answer
  for (int i = 0; i < 100; ++i) EXPECT_EQ(w.core.permission_requested(geo), permission_verdict::deny) << i;
  EXPECT_EQ(w.core.permission_query(capability::geolocation, k_origin), permission_state::prompt)
      << "nothing was answered";
  // The clipboard was never asked: it may be, once the other question is gone.
  EXPECT_EQ(w.core.permission_requested(ask_for({capability::clipboard_read})), permission_verdict::ask);
  w.core.permission_answered(ask_for({capability::clipboard_read}), true, false);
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
