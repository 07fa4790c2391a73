// Command replies: answered once from any thread, delivered on the main thread.
#include <memory>
#include <utility>

#include "common/backend.hpp"
#include "common/core.hpp"

namespace webshell::detail {
namespace {

// Hands `deliver` and the envelope to the main thread. Only a plain pointer travels: the function,
// and the engine objects it holds, are called and released on the main thread and nowhere else,
// whatever moving a std::function does to its source in a given standard library.
void hand_over(std::unique_ptr<deliver_fn> deliver, std::string envelope) {
  post_to_main([d = deliver.release(), e = std::move(envelope)] {
    const std::unique_ptr<deliver_fn> owned(d);
    (*owned)(e);
  });
}

}  // namespace

reply_state::reply_state(deliver_fn d) : deliver(std::make_unique<deliver_fn>(std::move(d))) {}

reply_state::~reply_state() {
  // A reply dropped unanswered still settles the page's call.
  if (!answered.exchange(true) && deliver) {
    hand_over(std::move(deliver), bridge::encode_failure("command dropped without a reply"));
  }
}

void reply_state::answer(std::string envelope) {
  if (answered.exchange(true)) return;
  hand_over(std::move(deliver), std::move(envelope));
}

}  // namespace webshell::detail
namespace webshell {

reply::~reply() = default;  // reply_state settles an unanswered call when the last owner goes

void reply::resolve(nlohmann::json value) {
  if (m_state) m_state->answer(bridge::encode_success(value));
  m_state.reset();
}

void reply::reject(std::string message) {
  if (m_state) m_state->answer(bridge::encode_failure(message));
  m_state.reset();
}

}  // namespace webshell
