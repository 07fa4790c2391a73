// Content-security-policy source hashes of a page's inline scripts and styles, computed at build time
// so that a configured policy can admit exactly the page's own inline code ('sha256-...' sources).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kova_embed {

// SHA-256 (FIPS 180-4) of `data`.
[[nodiscard]] std::array<std::uint8_t, 32> sha256(std::string_view data);

// Standard base64 with "=" padding (RFC 4648, section 4).
[[nodiscard]] std::string base64(std::span<const std::uint8_t> data);

// The text of every inline script (a script element without a src attribute) and every style element
// of `html`, in document order. Comments are skipped; element and attribute names match in any case.
[[nodiscard]] std::vector<std::string_view> inline_code_blocks(std::string_view html);

// "'sha256-{base64}'" for each distinct inline block of `html`, in document order.
[[nodiscard]] std::vector<std::string> csp_hashes_of_html(std::string_view html);

}  // namespace kova_embed
