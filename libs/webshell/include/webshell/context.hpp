// The application context: the compiled-in description an application is run with.
#pragma once

#include "support/result.hpp"
#include "webshell/detail/generated.hpp"
#include "webshell/detail/policy.hpp"

namespace webshell {

struct context {
  const generated::application* data = nullptr;  // static storage, never freed
  access_policy policy;
};

// Assembles the context from the generated constant data: compiles the policy's URL patterns.
// Fails only on a defective build (the build step compiles the same patterns and checks the rest).
[[nodiscard]] support::result<context> build_context(const generated::application& data);

}  // namespace webshell
