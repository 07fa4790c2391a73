// Building the application context from generated data.
#include "webshell/context.hpp"

namespace webshell {

// Parses the version first, then compiles the policy, and returns the first error met; the context
// keeps only a pointer to `data`, which must outlive it.
support::result<context> build_context(const generated::application& data) {
  context ctx;
  ctx.data = &data;
  auto version = support::parse_semver(data.app.version);
  if (!version) return tl::unexpected(version.error());
  ctx.package_version = std::move(*version);
  auto policy = access_policy::compile(data.policy);
  if (!policy) return tl::unexpected(policy.error());
  ctx.policy = std::move(*policy);
  return ctx;
}

}  // namespace webshell
