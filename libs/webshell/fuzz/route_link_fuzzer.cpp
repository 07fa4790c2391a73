// Fuzz target: where an address a page asks for goes. Nothing may crash, only a parsed http, https,
// mailto or tel address ever reaches the opener, and a mail address without its fragment.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/core.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool new_window = (data[0] & 1) != 0;
  const std::string_view target(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto r = webshell::detail::route_link(target, new_window);
  if (r.route == webshell::detail::link_route::kind::outside) {
    const std::string_view a = r.address;
    if (!a.starts_with("http://") && !a.starts_with("https://") && !a.starts_with("mailto:") &&
        !a.starts_with("tel:")) {
      std::abort();
    }
    // A mail link leaves without its fragment.
    if (a.starts_with("mailto:") && a.find('#') != std::string_view::npos) std::abort();
  }
  return 0;
}
