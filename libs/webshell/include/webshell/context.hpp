// The application context: the compiled-in description an application is run with.
#pragma once

#include "support/result.hpp"
#include "support/semver.hpp"
#include "webshell/generated.hpp"
#include "webshell/policy.hpp"

namespace webshell {

using support::semantic_version;

struct context {
  const generated::application* data = nullptr;  // static storage, never freed
  semantic_version package_version;
  access_policy policy;
};

// Assembles the context from the generated constant data: parses the package version and
// compiles the policy's URL patterns. Fails only on a defective build.
[[nodiscard]] support::result<context> build_context(const generated::application& data);

}  // namespace webshell
