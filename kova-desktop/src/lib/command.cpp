// The command table entry for install_desktop_update.
#include "command.hpp"

#include <memory>

#include "build_variant.hpp"
#include "installer.hpp"
#include "webshell/async.hpp"

namespace kova_desktop {

bool handle_command(webshell::command_call& call, webshell::reply& reply) {
  if (call.command != "install_desktop_update") return false;
  // The reply moves into the task; the task answers it exactly once.
  auto answer = std::make_shared<webshell::reply>(std::move(reply));
  webshell::async::spawn(install_desktop_update(build_installer_programs()),
                         [answer](support::result<void> outcome) {
                           if (outcome) {
                             answer->resolve(nullptr);
                           } else {
                             answer->reject(outcome.error().message);
                           }
                         });
  return true;
}

}  // namespace kova_desktop
