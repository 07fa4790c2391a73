// Building the application context from generated data.
#include "webshell/context.hpp"

namespace webshell {

support::result<context> build_context(const generated::application& data) {
  context ctx;
  ctx.data = &data;
  auto policy = access_policy::compile(data.policy);
  if (!policy) return tl::unexpected(policy.error());
  ctx.policy = std::move(*policy);
  return ctx;
}

}  // namespace webshell
