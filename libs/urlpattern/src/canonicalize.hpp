// The component canonicalizers ("encoding callbacks"): each runs a piece of pattern text or of an input URL
// component through the URL parser, so that a pattern and the URLs it is matched against are spelled alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <support/result.hpp>

namespace urlpattern::detail {

[[nodiscard]] support::result<std::string> canonicalize_protocol(std::string_view value);
[[nodiscard]] support::result<std::string> canonicalize_username(std::string_view value);
[[nodiscard]] support::result<std::string> canonicalize_password(std::string_view value);
[[nodiscard]] support::result<std::string> canonicalize_hostname(std::string_view value);
[[nodiscard]] support::result<std::string> canonicalize_ipv6_hostname(std::string_view value);
// With a protocol, that scheme's default port canonicalizes to "".
[[nodiscard]] support::result<std::string> canonicalize_port(
    std::string_view value, std::optional<std::string_view> protocol = std::nullopt);
[[nodiscard]] support::result<std::string> canonicalize_pathname(std::string_view value);
[[nodiscard]] support::result<std::string> canonicalize_opaque_pathname(std::string_view value);
[[nodiscard]] support::result<std::string> canonicalize_search(std::string_view value);
[[nodiscard]] support::result<std::string> canonicalize_hash(std::string_view value);

// The special schemes and their default ports ("" when the scheme has none).
[[nodiscard]] bool is_special_scheme(std::string_view scheme) noexcept;
[[nodiscard]] std::string_view default_port(std::string_view scheme) noexcept;

}  // namespace urlpattern::detail
