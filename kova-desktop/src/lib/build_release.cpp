// The shipped program runs the system's downloader and opener.
#include "command.hpp"

namespace kova_desktop {

installer_programs build_installer_programs() { return installer_programs{}; }

}  // namespace kova_desktop
