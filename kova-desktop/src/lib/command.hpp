// The command table: one application command, install_desktop_update.
#pragma once

#include "installer.hpp"
#include "webshell/app.hpp"

namespace kova_desktop {

// The programs the installer runs: the system's downloader and opener in the shipped program,
// stand-ins in the test build.
[[nodiscard]] installer_programs build_installer_programs();

// Takes `install_desktop_update` (its arguments are not read): schedules the installation on the
// shared async runtime and returns at once; the reply follows when it ends. Any other name is
// not handled.
bool handle_command(webshell::command_call& call, webshell::reply& reply);

}  // namespace kova_desktop
