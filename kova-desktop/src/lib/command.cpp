// The command table entry for install_desktop_update.
#include "command.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <system_error>

#include <asio/co_spawn.hpp>

#include "build_variant.hpp"
#include "installer.hpp"
#include "webshell/async.hpp"

namespace kova_desktop {

bool handle_command(webshell::command_call& call, webshell::reply& reply) {
  if (call.command != "install_desktop_update") return false;
  // An overlapping call is refused here, on the main thread, before anything is scheduled.
  std::optional<installation_claim> claim = claim_installation();
  if (!claim) {
    reply.reject(std::string(k_busy_text));
    return true;
  }
  // The reply moves into the task's completion; it is answered exactly once.
  auto answer = std::make_shared<webshell::reply>(std::move(reply));
  const auto deliver = [answer](const support::result<void>& outcome) {
    if (outcome) {
      answer->resolve(nullptr);
    } else {
      answer->reject(outcome.error().message);
    }
  };
  try {
    const auto runtime = webshell::async::executor();
    asio::co_spawn(runtime, install_desktop_update(std::move(*claim), build_installer_options()),
                   [deliver](const std::exception_ptr& thrown, const support::result<void>& outcome) {
                     if (!thrown) return deliver(outcome);
                     try {
                       std::rethrow_exception(thrown);
                     } catch (const std::exception& e) {
                       deliver(support::fail(e.what()));
                     } catch (...) {
                       deliver(support::fail("download failed"));
                     }
                   });
  } catch (const std::system_error&) {
    // No thread for the runtime: the claim went with the unstarted task (or is still here).
    deliver(support::fail("unable to start installer thread"));
  }
  return true;
}

}  // namespace kova_desktop
