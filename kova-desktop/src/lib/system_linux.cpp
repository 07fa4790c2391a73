// Operating-system services on Linux.
#include "system.hpp"

namespace kova_desktop::system {

// xdg-open, not /usr/bin/open: on Debian and its relatives the latter is openvt's alias.
const char k_opener[] = "/usr/bin/xdg-open";

// Linux keeps no per-user temporary directory apart from TMPDIR, which the caller reads itself.
std::optional<std::string> user_temp_dir() {
  return std::nullopt;
}

// Nothing to mark: Linux desktops keep no download provenance that the opener would consult before
// running code from a file (there is no counterpart to Gatekeeper's quarantine check), so the file
// stays as the downloader wrote it.
support::result<void> mark_downloaded_file(const std::string& /*path*/) {
  return {};
}

}  // namespace kova_desktop::system
