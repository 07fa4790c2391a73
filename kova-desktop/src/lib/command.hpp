// The command table: one application command, install_desktop_update.
#pragma once

#include "webshell/app.hpp"

namespace kova_desktop {

// Takes `install_desktop_update` (its arguments are not read): refuses it at once with
// "update already in progress" while an installation of this process runs, else schedules the
// installation on the shared async runtime and returns; the reply follows when it ends. Any other
// name is not handled.
bool handle_command(webshell::command_call& call, webshell::reply& reply);

}  // namespace kova_desktop
