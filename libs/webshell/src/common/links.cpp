// Where an address that a page asks for goes: into the window, out to the system's opener, or
// nowhere. Shared by every backend, so that both platforms hand out exactly the same addresses.
#include "common/core.hpp"

namespace webshell::detail {

link_route route_link(std::string_view target, bool new_window) {
  auto parsed = url::parse(target);
  if (!parsed) return {link_route::kind::refused, {}};
  const std::string_view scheme = parsed->scheme();
  // Web addresses open in the user's browser when the page wants a window of their own (the shell
  // has only one), and mail and telephone addresses in the system's handler for them, always.
  // Only the serialized form leaves the shell, as one argument.
  const bool web = scheme == "http" || scheme == "https";
  if ((web && new_window) || scheme == "mailto" || scheme == "tel") {
    return {link_route::kind::outside, parsed->href()};
  }
  // What the web view itself shows stays in the window; a second window is never opened.
  const bool shown = web || scheme == "about" || scheme == "data" || scheme == "blob" || scheme == "file" ||
                     scheme == k_asset_scheme;
  if (shown && !new_window) return {link_route::kind::window, {}};
  // Any other scheme would only replace the application with the engine's "cannot show" page, or
  // hand a local file or another program's scheme to the desktop: refused, the document stays.
  return {link_route::kind::refused, {}};
}

}  // namespace webshell::detail
