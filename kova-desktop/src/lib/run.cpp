// The start-up sequence.
#include "run.hpp"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "build_variant.hpp"
#include "command.hpp"
#include "generated_app.hpp"
#include "installer.hpp"
#include "setup.hpp"
#include "support/thread.hpp"
#include "webshell/app.hpp"

namespace kova_desktop {
namespace {

constexpr std::size_t k_context_stack_bytes = std::size_t{8} << 20;

[[noreturn]] void fatal(const std::string& message) {
  const std::string line = message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  ::_exit(EXIT_FAILURE);
}

}  // namespace

void run() {
  // The builder draws the bridge's per-launch key; a failing random source ends start-up.
  auto builder = webshell::builder::create();
  if (!builder) fatal(builder.error().message);
  // Versions before the data moved under the identifier kept it where the engine's default
  // session puts it, named after the shipped program.
  builder->setup(setup)
      .invoke_handler(handle_command)
      .opener(build_link_opener())
      .made_up_capture_devices(build_made_up_capture_devices())
      .earlier_data_names({"kova-desktop"});

  // The context is built on a thread of its own with a large stack; the main thread only waits.
  std::optional<support::result<webshell::context>> context;
  auto joined = support::run_on_thread("gen-app-context", k_context_stack_bytes, [&] {
    try {
      context = webshell::build_context(k_generated_app);
    } catch (const std::exception& e) {
      context = support::fail(e.what());
    }
  });
  if (!joined) fatal("unable to create thread with 8MiB stack: " + joined.error().message);
  if (!*context) fatal("failed to build the application context: " + context->error().message);

  // Runs the event loop; comes back only when the application could not be built.
  const support::error failure =
      std::move(*builder).run(std::move(**context), [](webshell::app&, webshell::run_event& event) {
        // An exit request is never vetoed. On the way out (window closed, quit, a termination
        // signal) the installer's children are ended, not awaited: none outlives the program.
        if (event.kind() == webshell::run_event_kind::exit) end_installations();
      });
  fatal("error while building KOVA desktop: " + failure.message);
}

}  // namespace kova_desktop
