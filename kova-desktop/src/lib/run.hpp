// The start-up sequence: the whole life of the process.
#pragma once

namespace kova_desktop {

// Builds the application and runs it. Never returns: the process ends when the event loop ends,
// or at once, with a message on standard error, when start-up fails.
[[noreturn]] void run();

}  // namespace kova_desktop
