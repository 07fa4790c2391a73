// Running one job on a thread of its own with a chosen stack size and name, and joining it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "support/result.hpp"

namespace support {

// Starts a thread with `stack_bytes` of stack, named `name` (at most 15 bytes show), runs `job`
// on it and waits for it to end. Fails when the thread cannot be created (with the system's error)
// or when `job` ends with an exception (with the name and the exception's text).
[[nodiscard]] result<void> run_on_thread(const std::string& name, std::size_t stack_bytes,
                                         std::function<void()> job);

// Names the calling thread (platform part).
void set_current_thread_name(const std::string& name) noexcept;

}  // namespace support
