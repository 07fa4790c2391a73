// A private session bus for end-to-end tests, with a stand-in of the desktop's notification service
// (org.freedesktop.Notifications) and of the desktop portal's notifications
// (org.freedesktop.portal.Notification) that records what it is asked to show and can report a click,
// and a listener for the counts programs show on a dock's launcher.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness.hpp"

namespace e2e {

// One notification the program asked the desktop to show.
struct desktop_notification {
  std::uint32_t id = 0;
  std::string portal_id;  // the program's own id, when it came through the portal
  std::string app_name;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;  // key, label, key, label, ...
};

// One count a program sent to the launcher (com.canonical.Unity.LauncherEntry's Update signal).
struct launcher_update {
  std::string app_uri;  // "application://<desktop file id>"
  std::int64_t count = 0;
  bool count_visible = false;
  bool urgent = false;
};

class desktop_bus {
 public:
  // Starts dbus-daemon on a private bus and serves the notification service and portal on it.
  desktop_bus();
  ~desktop_bus();
  desktop_bus(const desktop_bus&) = delete;
  desktop_bus& operator=(const desktop_bus&) = delete;

  // DBUS_SESSION_BUS_ADDRESS for the program under test.
  [[nodiscard]] const std::string& address() const;
  [[nodiscard]] std::vector<desktop_notification> notifications() const;
  // Waits for a notification that satisfies `pred`.
  [[nodiscard]] std::optional<desktop_notification> wait_notification(
      const std::function<bool(const desktop_notification&)>& pred,
      std::chrono::milliseconds patience = k_patience);
  // Waits for a launcher update that satisfies `pred` (every one sent on the bus is kept).
  [[nodiscard]] std::optional<launcher_update> wait_launcher(
      const std::function<bool(const launcher_update&)>& pred,
      std::chrono::milliseconds patience = k_patience);
  [[nodiscard]] std::vector<launcher_update> launcher_updates() const;
  // The user clicks the notification: the service reports its default action.
  void click(const desktop_notification& n);

 private:
  struct impl;
  std::unique_ptr<impl> m;
};

}  // namespace e2e
