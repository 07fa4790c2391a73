// The access policy for page-to-native command calls, compiled from the build-time resolved form,
// and the one decision function the command bridge asks on every call.
// Internal to the window shell; tests of the application's policy use it too.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "urlpattern/url_pattern.hpp"
#include "webshell/detail/generated.hpp"

namespace webshell {

// Where a call comes from: the asset origin (local) or a remote page with its current URL.
struct call_origin {
  bool local = false;
  std::string url;  // the committed document URL of the calling web view (remote only)
};

// Who is calling: the origin plus the labels of the calling window and web view.
struct caller {
  call_origin origin;
  std::string_view window_label;
  std::string_view webview_label;
};

// One allow entry of the resolved policy, with its URL pattern compiled.
struct allow_rule {
  bool local = false;
  std::optional<urlpattern::url_pattern> pattern;  // remote entries only
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

class access_policy {
 public:
  // Compiles every URL pattern of the resolved policy; a pattern that does not compile is an error.
  [[nodiscard]] static support::result<access_policy> compile(const generated::access_policy& resolved);

  // True when some allow entry of `command` admits `who`.
  // The command name is compared byte for byte.
  [[nodiscard]] bool admits(std::string_view command, const caller& who) const;
  // True when some allow entry of any command admits `who`: a page that may call something.
  [[nodiscard]] bool admits_any(const caller& who) const;

 private:
  std::map<std::string, std::vector<allow_rule>, std::less<>> m_allowed;
};

// Glob match over labels: "*" matches any run of characters, "?" any one character; the rest
// is compared literally.
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text) noexcept;

}  // namespace webshell
