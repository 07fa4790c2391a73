// The application context: the compiled-in description an application is run with.
#pragma once

#include <cstdint>
#include <string>

#include "support/result.hpp"
#include "webshell/generated.hpp"
#include "webshell/policy.hpp"

namespace webshell {

struct semantic_version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" (no leading zeros in numeric parts).
[[nodiscard]] support::result<semantic_version> parse_semantic_version(std::string_view text);

struct context {
  const generated::application* data = nullptr;  // static storage, never freed
  semantic_version package_version;
  access_policy policy;
};

// Assembles the context from the generated constant data: parses the package version and
// compiles the policy's URL patterns. Fails only on a defective build.
[[nodiscard]] support::result<context> build_context(const generated::application& data);

}  // namespace webshell
