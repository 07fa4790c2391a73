// The constructor string parser: splits "https://*.kova.app:*/**?q#h" into the pattern text of each URL
// component, without canonicalizing anything.
#pragma once

#include <string_view>

#include <support/result.hpp>
#include <urlpattern/url_pattern.hpp>

namespace urlpattern::detail {

// The components the string gives, as an init (base_url unset). Fails only when the protocol it finds does
// not compile.
[[nodiscard]] support::result<init> parse_constructor_string(std::string_view input);

}  // namespace urlpattern::detail
