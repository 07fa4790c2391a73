// The shell's Notification object (js/notifications.js), where the backend shows notifications
// itself: its messages judged and answered, the system's identifiers, and clicks.
#include <utility>

#include "common/backend.hpp"
#include "common/window.hpp"

namespace webshell::detail {
namespace {

// What a notification's title and body may hold at most (UTF-16 units); longer ones do not show.
constexpr std::size_t k_max_title = 1024;
constexpr std::size_t k_max_body = 8192;
// A page's number for its notification (digits the script makes).
constexpr std::size_t k_max_page_id = 20;

std::string permission_word(permission_state state) {
  return state == permission_state::granted  ? "granted"
         : state == permission_state::denied ? "denied"
                                             : "default";
}

}  // namespace

void window_core::notification_message(posted_message& message, const message_sender& sender,
                                       std::function<void(notification_answer)> reply) {
  const auto kind = message.text("kind", 16);
  // Only the window's own document, never a popup's.
  if (!kind || sender.main_frame != true || m_popup) return reply(std::monostate{});
  const std::string origin = sender.origin.value_or(m_site.committed_origin);
  if (*kind == "state" || *kind == "request") {
    // What the user answered; "granted" only once the system allows the application too.
    const auto answer = [this, reply, alive = std::weak_ptr<int>(m_life)](bool allowed) {
      if (!allowed) return reply(std::string("denied"));
      backend_authorize_notifications(m_app, [reply, alive](bool granted) {
        if (alive.expired()) return reply(std::monostate{});
        reply(std::string(granted ? "granted" : "denied"));
      });
    };
    if (*kind == "state") {
      const permission_state state = permission_query(capability::notifications, origin);
      if (state != permission_state::granted) return reply(permission_word(state));
      return answer(true);
    }
    return ask_permission({{capability::notifications}, origin, {}}, answer);
  }
  const auto page_id = message.text("id", k_max_page_id);
  if (!page_id || page_id->empty()) return reply(std::monostate{});
  if (*kind == "close") {
    for (auto it = m_notifications.begin(); it != m_notifications.end(); ++it) {
      if (it->second.document == m_documents && it->second.page_id == *page_id) {
        backend_remove_notification(m_app, it->first);
        m_notifications.erase(it);
        break;
      }
    }
    return reply(std::monostate{});
  }
  if (*kind != "show") return reply(std::monostate{});
  const auto title = message.text("title", k_max_title);
  const auto body = message.text("body", k_max_body);
  if (!title || !body || !notification_allowed(origin, true)) return reply(false);
  // Unique in the run: a later document's notification never replaces an earlier one, nor takes
  // its clicks.
  const std::string identifier = m_label + "/" + std::to_string(++m_app.last_notification);
  m_notifications[identifier] = {m_documents, *page_id};
  backend_show_notification(m_app, identifier, *title, *body, [reply](bool shown) { reply(shown); });
}

bool window_core::notification_clicked(const std::string& identifier) {
  const auto it = m_notifications.find(identifier);
  if (it == m_notifications.end()) return false;
  present({});
  // Only the document that showed it hears of the click.
  if (it->second.document == m_documents) m_port.run_script(notification_click_script(it->second.page_id));
  m_notifications.erase(it);
  return true;
}

void app_notification_clicked(app_state& state, const std::string& identifier) {
  const std::vector<window_core*> windows = state.windows;
  for (window_core* w : windows) {
    if (w->notification_clicked(identifier)) return;
  }
}

}  // namespace webshell::detail
