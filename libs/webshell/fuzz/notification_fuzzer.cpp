// Fuzz target: a message of the shell's Notification object (js/notifications.js), as the window's
// core reads it: "state", "request", "show" and "close" with any id, title and body, from the
// window's own document or a frame, with the system's answers given by the input too. Nothing may
// crash, and every message is answered exactly once.
#include <chrono>
#include <cstdlib>
#include <memory>

#include "fake_backend.hpp"
#include "posted_fields.hpp"

namespace fake = webshell::detail::fake;

namespace {

constexpr std::string_view k_page = "http://127.0.0.1:8000/app/";

}  // namespace

// The system's answers still outstanding are given; a window that has gone is answered too.
void answer_the_system(bool authorized, bool shown) {
  for (int round = 0; round < 8; ++round) {
    bool more = fake::run_posted() > 0;
    for (auto& authorize : fake::take_authorizations()) {
      authorize(authorized);
      more = true;
    }
    for (auto& show : fake::take_shown_notifications()) {
      show(shown);
      more = true;
    }
    if (!more) break;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fake::application* const app = new fake::application();
  app->advance(std::chrono::seconds(1));
  webshell::fuzz::posted_fields message(data, size, {"kind", "id", "title", "body", "sender"});
  const std::uint8_t f = message.flags;
  // Counted apart from the stack: an answer may come once the window has gone.
  const auto answers = std::make_shared<int>(0);
  {
    fake::window w(app->state, "main");
    w.show(std::string(k_page));
    webshell::detail::message_sender sender;
    if (f & 0x01) sender.main_frame = (f & 0x02) != 0;
    if (f & 0x04) sender.origin = message.field("sender").value_or("");
    w.core.notification_message(message, sender,
                                [answers](webshell::detail::notification_answer) { ++*answers; });
    // The user's answer to the permission question, then the system's.
    if (!w.take().empty() && w.last_question.id != 0) {
      webshell::detail::app_question_answered(
          app->state, w.last_question.id,
          (f & 0x20) ? webshell::detail::question_answer::allow : webshell::detail::question_answer::deny);
    }
    answer_the_system((f & 0x08) != 0, (f & 0x10) != 0);
    w.take();
  }
  answer_the_system(false, false);
  fake::take_app_actions();
  if (*answers != 1) std::abort();  // every message is answered, exactly once
  return 0;
}
