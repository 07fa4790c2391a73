// Which web application the shell talks to: the build-time production origin, or KOVA_DESKTOP_URL.
#pragma once

#include <string>
#include <string_view>

namespace kova_desktop {

// The production origin compiled in at build time ("https://" + host, no trailing "/").
inline constexpr std::string_view k_default_app_url = KOVA_PRODUCTION_ORIGIN;

// The application URL: KOVA_DESKTOP_URL trimmed of white space and trailing "/" when it is set,
// valid UTF-8 and not blank; otherwise the default origin. Not validated; may be empty.
// Reads the environment anew on every call.
[[nodiscard]] std::string resolve_app_url();

// The same decision on a given value (nothing = the variable is unset); resolve_app_url() is
// this applied to the environment.
[[nodiscard]] std::string resolve_app_url_from(const std::string* env_value);

}  // namespace kova_desktop
