// Test build only (never shipped): end-to-end tests replace the downloader and the opener with
// stand-ins through KOVA_TEST_DOWNLOADER and KOVA_TEST_OPENER.
#include "command.hpp"
#include "support/env.hpp"

namespace kova_desktop {

installer_programs build_installer_programs() {
  installer_programs p;
  if (auto d = support::env_bytes("KOVA_TEST_DOWNLOADER")) p.downloader = *d;
  if (auto o = support::env_bytes("KOVA_TEST_OPENER")) p.opener = *o;
  return p;
}

}  // namespace kova_desktop
