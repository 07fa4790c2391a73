// Test build only, never shipped: end-to-end tests replace the installer's programs with
// stand-ins (KOVA_TEST_DOWNLOADER, KOVA_TEST_OPENER), the window's opener for links with another
// (KOVA_TEST_LINK_OPENER), and add a script of their own to the top
// frame (KOVA_TEST_INIT_SCRIPT) to look at pages they do not serve, such as the asset origin. The
// engine's made-up camera and microphone stand in for real devices.
#include "build_variant.hpp"
#include "support/env.hpp"
#include "system.hpp"

namespace kova_desktop {

installer_options build_installer_options() {
  installer_options p;
  if (auto d = support::env_bytes("KOVA_TEST_DOWNLOADER")) p.downloader = *d;
  if (auto o = support::env_bytes("KOVA_TEST_OPENER")) p.opener = *o;
  return p;
}

std::string build_link_opener() {
  if (auto o = support::env_bytes("KOVA_TEST_LINK_OPENER")) return *o;
  return system::k_opener;
}

bool build_made_up_capture_devices() {
  return true;
}

std::vector<webshell::init_script> build_extra_init_scripts() {
  std::vector<webshell::init_script> scripts;
  if (auto s = support::env_bytes("KOVA_TEST_INIT_SCRIPT")) scripts.push_back({*s, true});
  return scripts;
}

}  // namespace kova_desktop
