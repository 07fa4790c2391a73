// Component canonicalizers on top of the URL parser: most start from the record of "https://dummy.invalid/",
// set or parse one component into it with a state override, and read that component back.
#include "canonicalize.hpp"

#include <array>
#include <utility>

#include <url/url.hpp>

namespace urlpattern::detail {
namespace {

const url::url& dummy_url() {
  // Parsed once; every canonicalizer works on its own copy.
  static const url::url k_dummy = [] {
    auto parsed = url::parse("https://dummy.invalid/");
    return parsed ? *parsed : url::url{};
  }();
  return k_dummy;
}

support::error failure(std::string_view component, std::string_view value, url::parse_error error) {
  return support::error{"invalid " + std::string(component) + " '" + std::string(value) +
                        "': " + std::string(url::to_string(error))};
}

}  // namespace

support::result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // A scheme is checked by parsing a whole URL with it rather than through the protocol setter, whose
  // special/non-special switching rules do not apply to patterns.
  std::string text(value);
  text += "://dummy.invalid/";
  auto parsed = url::parse(text);
  if (!parsed) return tl::unexpected(failure("protocol", value, parsed.error()));
  return std::string(parsed->scheme());
}

support::result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  url::url record = dummy_url();
  record.set_the_username(value);
  return record.username();
}

support::result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  url::url record = dummy_url();
  record.set_the_password(value);
  return record.password();
}

support::result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  url::url record = dummy_url();
  if (auto parsed = url::parse_with_state_override(value, record, url::state::hostname); !parsed) {
    return tl::unexpected(failure("hostname", value, parsed.error()));
  }
  return record.hostname();
}

support::result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (const char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') {
      return support::fail("invalid IPv6 hostname '" + std::string(value) + "'");
    }
    result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
  }
  return result;
}

support::result<std::string> canonicalize_port(std::string_view value,
                                               std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  url::url record = dummy_url();
  // The scheme decides which port is the default one and so canonicalizes to "". Without a protocol no port
  // is a default: a port pattern's fixed text such as the "443" of "443*" keeps its digits (the default
  // port of the pattern's own protocol has been dropped before compiling), which is what browsers do and
  // what the conformance data expects, where the dummy URL's "https" would turn "443" into "".
  record.set_scheme_record(protocol ? std::string(*protocol) : std::string());
  if (auto parsed = url::parse_with_state_override(value, record, url::state::port); !parsed) {
    return tl::unexpected(failure("port", value, parsed.error()));
  }
  return record.port();
}

support::result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // The text may be a piece from the middle of a path. The URL parser would put a "/" in front of a
  // piece without one and could then read a leading "." as a dot segment, so such a piece is parsed behind
  // "/-" and the two characters are cut off again afterwards.
  const bool leading_slash = value.front() == '/';
  std::string text = leading_slash ? std::string() : std::string("/-");
  text += value;
  url::url record = dummy_url();
  record.empty_path();
  // The path start state never fails for a special URL; its result is read back whatever it returns.
  (void)url::parse_with_state_override(text, record, url::state::path_start);
  std::string result = record.pathname();
  if (!leading_slash) result.erase(0, std::min<std::size_t>(2, result.size()));
  return result;
}

support::result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  url::url record = dummy_url();
  record.set_opaque_path_record(std::string());
  if (auto parsed = url::parse_with_state_override(value, record, url::state::opaque_path); !parsed) {
    return tl::unexpected(failure("pathname", value, parsed.error()));
  }
  return record.pathname();
}

support::result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  url::url record = dummy_url();
  record.set_query_record(std::string());
  (void)url::parse_with_state_override(value, record, url::state::query);
  return std::string(record.query().value_or(""));
}

support::result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  url::url record = dummy_url();
  record.set_fragment_record(std::string());
  (void)url::parse_with_state_override(value, record, url::state::fragment);
  return std::string(record.fragment().value_or(""));
}

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> k_special_schemes{{
    {"ftp", "21"},
    {"file", ""},
    {"http", "80"},
    {"https", "443"},
    {"ws", "80"},
    {"wss", "443"},
}};
}  // namespace

bool is_special_scheme(std::string_view scheme) noexcept {
  for (const auto& [name, port] : k_special_schemes) {
    if (name == scheme) return true;
  }
  return false;
}

std::string_view default_port(std::string_view scheme) noexcept {
  for (const auto& [name, port] : k_special_schemes) {
    if (name == scheme) return port;
  }
  return {};
}

}  // namespace urlpattern::detail
