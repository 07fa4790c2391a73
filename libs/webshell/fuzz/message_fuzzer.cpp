// Fuzz target: a message posted to the bridge channel, as the window's core reads it, from a page the
// fake backend's policy admits (http://127.0.0.1:8000). The flags byte lets the input carry the right
// key and the committed origin, so that the fuzzer reaches the call's text and its commands; the
// replies are delivered as the main thread would. Nothing may crash, and every message is answered
// or dropped, exactly once.
#include <chrono>
#include <cstdlib>
#include <memory>

#include "fake_backend.hpp"
#include "posted_fields.hpp"

namespace fake = webshell::detail::fake;

namespace {

constexpr std::string_view k_page = "http://127.0.0.1:8000/app/";
constexpr std::string_view k_origin = "http://127.0.0.1:8000";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fake::application* const app = new fake::application();
  // The budget of calls a second is refilled between inputs: each input is a second later.
  app->advance(std::chrono::seconds(1));
  webshell::fuzz::posted_fields message(data, size, {"key", "origin", "call", "cmd", "sender"});
  const std::uint8_t f = message.flags;
  if (f & 0x01) message.set("key", fake::key_hex());
  if (f & 0x02) message.set("origin", std::string(k_origin));
  webshell::detail::message_sender sender;
  if (f & 0x04) sender.main_frame = (f & 0x08) != 0;
  if (f & 0x10) sender.origin = (f & 0x20) ? std::string(k_origin) : message.field("sender").value_or("");

  // Counted apart from the stack: a reply may come once the window has gone.
  const auto answers = std::make_shared<int>(0);
  {
    fake::window w(app->state, "main");
    w.show(std::string(k_page));
    webshell::detail::message_reply reply{[answers](std::string) { ++*answers; }, [answers] { ++*answers; }};
    w.core.message_received(message, std::move(reply), sender);
    // Replies travel through the main thread; so does what a command does meanwhile.
    for (int round = 0; round < 8 && fake::run_posted() > 0; ++round) {
    }
    w.take();
  }
  for (int round = 0; round < 8 && fake::run_posted() > 0; ++round) {
  }
  fake::take_app_actions();
  if (*answers != 1) std::abort();  // every message is answered or dropped, exactly once
  return 0;
}
