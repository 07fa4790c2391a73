// The badge on the application's icon (navigator.setAppBadge, clearAppBadge): which document may
// set it, and when it goes.
#include <charconv>

#include "common/backend.hpp"
#include "common/core.hpp"
#include "common/window.hpp"

namespace webshell::detail {

void app_show_badge(app_state& state, const window_core* owner, const app_badge& badge) {
  state.badge_owner = badge.shown ? owner : nullptr;
  if (state.badge == badge) return;
  state.badge = badge;
  backend_show_badge(state, badge);
}

void window_core::badge_message(posted_message& message, std::optional<bool> main_frame) {
  if (main_frame == false || m_popup) return;
  const auto key = message.text("key", 64);
  if (!key || !accepts_key(m_app, *key)) return;
  const auto origin = message.text("origin", 512);
  if (!origin || origin->empty() || *origin != m_site.committed_origin || !page_admitted(m_app, m_site))
    return;
  const auto contents = message.text("badge", 32);
  if (!contents) return;
  app_badge badge;
  if (*contents == "flag") {
    badge.shown = true;
  } else {
    std::uint64_t count = 0;
    const char* end = contents->data() + contents->size();
    const auto [at, error] = std::from_chars(contents->data(), end, count);
    if (error != std::errc{} || at != end) return;
    badge.shown = count > 0;
    if (badge.shown) badge.count = count;
  }
  // Another window's badge gives way to this one's, which is the user's latest news.
  app_show_badge(m_app, this, badge);
}

void window_core::badge_document_gone() {
  if (m_app.badge_owner == this) app_show_badge(m_app, nullptr, {});
}

}  // namespace webshell::detail
