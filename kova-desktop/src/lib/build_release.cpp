// The shipped program: the system's programs, no scripts beyond the marker.
#include "build_variant.hpp"
#include "system.hpp"

namespace kova_desktop {

installer_options build_installer_options() {
  return installer_options{};
}

std::string build_link_opener() {
  return system::k_opener;
}

bool build_made_up_capture_devices() {
  return false;
}

std::vector<webshell::init_script> build_extra_init_scripts() {
  return {};
}

}  // namespace kova_desktop
