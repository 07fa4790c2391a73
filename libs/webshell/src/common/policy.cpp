// Access-policy compilation and decisions.
#include "webshell/detail/policy.hpp"

#include "url/url.hpp"

namespace webshell {
namespace {

using entry_map = std::map<std::string, std::vector<allow_rule>, std::less<>>;

support::result<entry_map> compile_rules(std::span<const generated::command_rule> rules) {
  entry_map out;
  for (const auto& rule : rules) {
    auto& entries = out[std::string(rule.command)];
    for (const auto& e : rule.entries) {
      allow_rule c;
      c.local = e.local;
      if (!e.local) {
        auto p = urlpattern::url_pattern::compile(e.url_pattern);
        if (!p) {
          return support::fail("access policy pattern " + std::string(e.url_pattern) +
                               " does not compile: " + p.error().message);
        }
        c.pattern = std::move(*p);
      }
      c.windows.assign(e.windows.begin(), e.windows.end());
      c.webviews.assign(e.webviews.begin(), e.webviews.end());
      entries.push_back(std::move(c));
    }
  }
  return out;
}

bool any_glob(const std::vector<std::string>& patterns, std::string_view label) {
  for (const auto& p : patterns) {
    if (glob_match(p, label)) return true;
  }
  return false;
}

// An entry matches when its execution context matches the caller's origin and its window
// patterns match the window label or its web-view patterns match the web-view label. `remote` is
// the caller's URL parsed once per decision (nothing when it is local or does not parse).
bool entry_matches(const allow_rule& e, const caller& who, const std::optional<url::url>& remote) {
  if (e.local != who.origin.local) return false;
  if (!e.local && !(e.pattern && remote && e.pattern->test(*remote))) return false;
  return any_glob(e.windows, who.window_label) || any_glob(e.webviews, who.webview_label);
}

bool any_entry(const entry_map& map, std::string_view command, const caller& who,
               const std::optional<url::url>& remote) {
  const auto it = map.find(command);
  if (it == map.end()) return false;
  for (const auto& e : it->second) {
    if (entry_matches(e, who, remote)) return true;
  }
  return false;
}

}  // namespace

support::result<access_policy> access_policy::compile(const generated::access_policy& resolved) {
  access_policy p;
  auto allowed = compile_rules(resolved.allowed);
  if (!allowed) return tl::unexpected(allowed.error());
  p.m_allowed = std::move(*allowed);
  return p;
}

bool access_policy::admits(std::string_view command, const caller& who) const {
  std::optional<url::url> remote;
  if (!who.origin.local) {
    if (auto parsed = url::parse(who.origin.url)) remote = std::move(*parsed);
  }
  return any_entry(m_allowed, command, who, remote);
}

bool access_policy::admits_any(const caller& who) const {
  std::optional<url::url> remote;
  if (!who.origin.local) {
    if (auto parsed = url::parse(who.origin.url)) remote = std::move(*parsed);
  }
  for (const auto& [command, entries] : m_allowed) {
    for (const auto& e : entries) {
      if (entry_matches(e, who, remote)) return true;
    }
  }
  return false;
}

bool glob_match(std::string_view pattern, std::string_view text) noexcept {
  // Iterative matching with one backtrack point for the last "*": linear in practice, and never
  // recursive, whatever the labels hold.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace webshell
