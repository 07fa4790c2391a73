// Errors as values: one error type, and one result<T> alias over tl::expected. Every layer of the
// project reports failures this way; exceptions stay inside the function that catches them, and
// every callback that a C library or the toolkit calls catches them before they could cross it.
#pragma once

#include <string>
#include <system_error>
#include <utility>

#include <tl/expected.hpp>

namespace support {

// A failure: the text shown to whoever asked (a user, a page, the log) and, when a system call
// failed, the system's error code (std::system_category, errno values); empty for any other failure.
struct error {
  error(std::string text, std::error_code system_code = {}) : message(std::move(text)), code(system_code) {}
  std::string message;
  std::error_code code;
};

template <class T>
using result = tl::expected<T, error>;

[[nodiscard]] inline tl::unexpected<error> fail(std::string message, std::error_code code = {}) {
  return tl::unexpected<error>(error{std::move(message), code});
}

// "{message} (os error {n})", the C library's message for errno value `n`.
[[nodiscard]] std::string os_error_text(int n);

// A failed system call: errno value `n`, with os_error_text(n) after `context` (and ": ") if given.
[[nodiscard]] inline tl::unexpected<error> fail_system(int n, const std::string& context = {}) {
  return fail(context.empty() ? os_error_text(n) : context + ": " + os_error_text(n),
              std::error_code(n, std::system_category()));
}

}  // namespace support
