// Errors as values: one error type with a display text, and one result<T> alias over tl::expected.
#pragma once

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace support {

// A failure that carries the text shown to whoever asked (a user, a page, the log).
struct error {
  std::string message;
};

template <class T>
using result = tl::expected<T, error>;

[[nodiscard]] inline tl::unexpected<error> fail(std::string message) {
  return tl::unexpected<error>(error{std::move(message)});
}

}  // namespace support
