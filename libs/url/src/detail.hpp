// Internal entry points of the parser with an adjustable size limit, so tests can reach the "too long" paths
// without allocating gigabytes.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include <tl/expected.hpp>

#include "url/url.hpp"

namespace url::detail {

// URLs of more than 4 GB are not supported: neither the input nor the serialized result may be longer.
inline constexpr std::uint64_t k_max_url_length = std::numeric_limits<std::uint32_t>::max();

[[nodiscard]] tl::expected<url, parse_error> parse_with_limit(std::string_view input, const url* base,
                                                              std::uint64_t limit);
[[nodiscard]] tl::expected<void, parse_error> parse_with_state_override_and_limit(std::string_view input,
                                                                                  url& record,
                                                                                  state override_state,
                                                                                  std::uint64_t limit);

}  // namespace url::detail
