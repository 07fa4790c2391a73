// Checking the production origin and substituting its host and domain into source texts.
#include "origin.hpp"

namespace kova_embed {

namespace {

using support::fail;

constexpr std::string_view k_scheme = "https://";
constexpr std::string_view k_host_placeholder = "{production_host}";
constexpr std::string_view k_domain_placeholder = "{production_domain}";

bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Works in two passes: first the characters, then the labels between the dots. The character pass
// leaves only a-z, 0-9, "-" and ".", so the label pass has only lengths, hyphens and a numeric
// last label left to judge.
support::result<void> check_host(std::string_view host) {
  if (host.empty()) return fail("the host is empty");
  if (host.size() > 253) return fail("the host is longer than 253 characters");
  // Tested before the loop so that "[::1]" is reported as an address and not as a stray character.
  if (host.front() == '[') return fail("an IP address is not a host name");
  for (const char c : host) {
    if (c >= 'A' && c <= 'Z') return fail("write the host in lower case");
    if (c == ':') return fail("a port is not allowed");
    if (c == '/') return fail("a path or trailing \"/\" is not allowed");
    if (c == '?' || c == '#') return fail("a query or fragment is not allowed");
    if (c == '@') return fail("user information is not allowed");
    if (c != '.' && !is_label_char(c)) {
      return fail(
          "the host holds a character other than a-z, 0-9, \"-\" and \".\" (write international names in "
          "their xn-- form)");
    }
  }
  // For "app.kova.app" the labels are "app", "kova" and "app". A leading, doubled or trailing dot
  // shows up as an empty label.
  std::size_t start = 0;
  std::string_view last;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty()) return fail("the host has an empty label");
    if (label.size() > 63) return fail("a label of the host is longer than 63 characters");
    if (label.front() == '-' || label.back() == '-')
      return fail("a label of the host starts or ends with \"-\"");
    last = label;
    if (dot == std::string_view::npos) break;
    // After a trailing dot this equals host.size(), where substr still returns an empty view, so
    // the next round reports the empty label.
    start = dot + 1;
  }
  // The URL Standard reads a host whose last label is a number as an IPv4 address.
  if (last.find_first_not_of("0123456789") == std::string_view::npos)
    return fail("an IP address is not a host name");
  return {};
}

}  // namespace

support::result<production_origin> parse_production_origin(std::string_view text) {
  const auto bad = [&](const std::string& why) {
    return fail("the production origin \"" + std::string(text) +
                "\" is not \"https://\" followed by a host name: " + why);
  };
  // substr clamps the length, so a text shorter than the scheme compares unequal and does not
  // throw.
  if (text.substr(0, k_scheme.size()) != k_scheme) return bad("it does not start with \"https://\"");
  const std::string_view host = text.substr(k_scheme.size());
  if (auto ok = check_host(host); !ok) return bad(ok.error().message);
  // The domain starts out empty and stays so for a host without a dot. Otherwise check_host has
  // ruled out empty labels, so the part after the first dot is not empty.
  production_origin out{std::string(text), std::string(host), ""};
  if (const std::size_t dot = host.find('.'); dot != std::string_view::npos)
    out.domain = host.substr(dot + 1);
  return out;
}

support::result<std::string> substitute_placeholders(std::string_view text, const production_origin& origin) {
  std::string out;
  out.reserve(text.size() + 32);
  std::size_t i = 0;
  // Makes one pass from left to right. Inserted host and domain text goes straight to `out` and is
  // not scanned again.
  while (i < text.size()) {
    if (text[i] != '{') {
      out += text[i++];
      continue;
    }
    const std::string_view rest = text.substr(i);
    if (rest.starts_with(k_host_placeholder)) {
      out += origin.host;
      i += k_host_placeholder.size();
      continue;
    }
    if (rest.starts_with(k_domain_placeholder)) {
      if (origin.domain.empty()) {
        return fail("{production_domain} is used, but the production host \"" + origin.host +
                    "\" has no domain (it is a single label)");
      }
      // The host "kova.app" has the domain "app", which holds no dot and stops here;
      // "app.kova.app" gives "kova.app" and passes.
      if (origin.domain.find('.') == std::string::npos) {
        return fail("{production_domain} would be the bare top-level domain \"" + origin.domain +
                    "\" (production host \"" + origin.host +
                    "\"), so a pattern on it would admit every site under \"." + origin.domain +
                    "\"; choose a production host with at least three labels");
      }
      out += origin.domain;
      i += k_domain_placeholder.size();
      continue;
    }
    // "{name}" of placeholder shape: a misspelt placeholder unless a modifier makes it a real group.
    std::size_t end = 1;
    while (end < rest.size() && ((rest[end] >= 'a' && rest[end] <= 'z') || rest[end] == '_')) ++end;
    // For "{name}" the scan stops with end at 5, the closing brace. "{}" leaves end at 1, and
    // "{Name}" stops at the capital, so neither counts as a placeholder.
    if (end > 1 && end < rest.size() && rest[end] == '}') {
      const bool modified =
          end + 1 < rest.size() && (rest[end + 1] == '?' || rest[end + 1] == '*' || rest[end + 1] == '+');
      if (!modified) {
        return fail("unknown placeholder " + std::string(rest.substr(0, end + 1)) +
                    " (known: {production_host}, {production_domain})");
      }
    }
    // Copies only the brace; the following characters go through the loop as usual, so "{name}?"
    // comes out unchanged.
    out += text[i++];
  }
  return out;
}

}  // namespace kova_embed
