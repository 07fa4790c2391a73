// The production origin of the web application, and the placeholders that access-policy patterns and
// the package description use for its host and domain.
#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kova_embed {

struct production_origin {
  std::string origin;  // "https://app.kova.app"
  std::string host;    // "app.kova.app"
  std::string domain;  // the host without its first label: "kova.app"; empty for a one-label host
};

// Accepts exactly "https://" + a lower-case DNS host name: no port, path, query, fragment, user
// information or trailing "/", and no IP address (a "domain" of an address means nothing).
[[nodiscard]] support::result<production_origin> parse_production_origin(std::string_view text);

// Replaces "{production_host}" and "{production_domain}" in `text`. Using the domain fails when it
// is empty or a bare top-level domain: "https://*.{production_domain}/**" would then admit every site
// under that top-level domain. Any other "{name}" of lower-case letters and "_" that carries no URL
// Pattern modifier is taken for a misspelt placeholder and fails too (as a pattern group it would
// only match its own text, which is never what was meant).
[[nodiscard]] support::result<std::string> substitute_placeholders(std::string_view text,
                                                                   const production_origin& origin);

}  // namespace kova_embed
