// Building the application context from generated data.
#include "webshell/context.hpp"

#include <charconv>

namespace webshell {
namespace {

bool parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

bool valid_identifiers(std::string_view s) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (start <= s.size()) {
    const std::size_t dot = s.find('.', start);
    const std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (const char c : part) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

support::result<semantic_version> parse_semantic_version(std::string_view text) {
  const auto bad = [&] { return support::fail("invalid semantic version: " + std::string(text)); };
  semantic_version v;
  std::string_view core = text;
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build)) return bad();
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre_release)) return bad();
    core = core.substr(0, dash);
  }
  const auto d1 = core.find('.');
  const auto d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return bad();
  if (!parse_number(core.substr(0, d1), v.major) || !parse_number(core.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(core.substr(d2 + 1), v.patch)) {
    return bad();
  }
  return v;
}

support::result<context> build_context(const generated::application& data) {
  context ctx;
  ctx.data = &data;
  auto version = parse_semantic_version(data.package.version);
  if (!version) return tl::unexpected(version.error());
  ctx.package_version = std::move(*version);
  auto policy = access_policy::compile(data.policy);
  if (!policy) return tl::unexpected(policy.error());
  ctx.policy = std::move(*policy);
  return ctx;
}

}  // namespace webshell
