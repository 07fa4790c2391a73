// The shipped program: the system's programs, no scripts beyond the marker.
#include "build_variant.hpp"

namespace kova_desktop {

installer_programs build_installer_programs() { return installer_programs{}; }

std::vector<webshell::init_script> build_extra_init_scripts() { return {}; }

}  // namespace kova_desktop
