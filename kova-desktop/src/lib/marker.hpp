// The desktop marker script: tells the page it runs inside the shell, and in which version.
#pragma once

#include <string>
#include <string_view>

namespace kova_desktop {

// Defines window.__KOVA_DESKTOP__ (true) and window.__KOVA_DESKTOP_VERSION__ (`version`) as
// read-only, non-enumerable, non-configurable properties. `version` is a semantic version (digits
// and dots), so it is placed between the quotes unescaped.
[[nodiscard]] std::string marker_script(std::string_view version);

}  // namespace kova_desktop
