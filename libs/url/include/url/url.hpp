// The URL record of the WHATWG URL Standard, its basic parser, its serializers and its API getters and setters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace url {

// Why a parse failed. Exactly one per failure.
enum class parse_error : std::uint8_t {
  relative_url_without_base,
  empty_host,
  invalid_port,
  invalid_ipv4,
  invalid_ipv6,
  invalid_domain_character,
  invalid_idn,
  too_long,
  // Only a parse with a state override can fail this way: the text given for the scheme is not one.
  invalid_scheme,
};

// The display text: "relative URL without a base", "empty host", "invalid port number", "invalid IPv4 address",
// "invalid IPv6 address", "invalid domain character", "invalid international domain name",
// "URLs more than 4 GB are not supported" (and "invalid scheme").
[[nodiscard]] std::string_view to_string(parse_error error) noexcept;

// Basic URL parser states (for state overrides).
enum class state : std::uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// What a URL's host is. `none` is the standard's null host; `empty` is the empty host of e.g. "file:///".
enum class host_type : std::uint8_t { none, domain, ipv4, ipv6, opaque, empty };

class url;

[[nodiscard]] tl::expected<url, parse_error> parse(std::string_view input, const url* base = nullptr);

// Runs the basic URL parser over `input` against an existing record with a state override (as the API setters
// and URL Pattern's component canonicalizers do). Returns the failure, or nothing on success (which includes the
// standard's early "return" without failure); `record` is updated.
[[nodiscard]] tl::expected<void, parse_error> parse_with_state_override(std::string_view input, url& record,
                                                                       state override_state);

// The domain to ASCII algorithm (UTS #46 via ICU). Exposed for the URL Pattern canonicalizers and toascii tests.
[[nodiscard]] tl::expected<std::string, parse_error> domain_to_ascii(std::string_view domain, bool be_strict = false);

// The host parser: returns the serialized host (domain, "[v6]", dotted IPv4 or opaque host).
[[nodiscard]] tl::expected<std::string, parse_error> parse_host(std::string_view input, bool is_opaque = false);

// A URL record. Strings are UTF-8; every component is stored already percent-encoded as the parser leaves it.
class url {
 public:
  url() = default;

  // Serialized components, as the URL Standard's API getters return them.
  [[nodiscard]] std::string href() const;      // the URL serializer
  [[nodiscard]] std::string origin() const;    // "https://example.com", or "null" for an opaque origin
  [[nodiscard]] std::string protocol() const;  // "https:"
  [[nodiscard]] std::string username() const;
  [[nodiscard]] std::string password() const;
  [[nodiscard]] std::string host() const;      // "example.com:8080"
  [[nodiscard]] std::string hostname() const;  // "example.com" (serialized host, "" when null)
  [[nodiscard]] std::string port() const;      // "" or the decimal port
  [[nodiscard]] std::string pathname() const;  // the URL path serializer
  [[nodiscard]] std::string search() const;    // "" or "?query"
  [[nodiscard]] std::string hash() const;      // "" or "#fragment"

  // The URL serializer with "exclude fragment".
  [[nodiscard]] std::string href_without_fragment() const;

  // Record accessors.
  [[nodiscard]] std::string_view scheme() const noexcept { return m_scheme; }
  [[nodiscard]] bool is_special() const noexcept;
  [[nodiscard]] bool has_opaque_path() const noexcept { return m_has_opaque_path; }
  [[nodiscard]] host_type host_kind() const noexcept { return m_host_type; }
  [[nodiscard]] bool has_host() const noexcept { return m_host_type != host_type::none; }
  [[nodiscard]] bool includes_credentials() const noexcept { return !m_username.empty() || !m_password.empty(); }
  [[nodiscard]] bool cannot_have_username_password_port() const noexcept;
  [[nodiscard]] std::optional<std::uint16_t> port_number() const noexcept { return m_port; }
  // Path segments (empty when the path is opaque) and the opaque path (empty unless it is one).
  [[nodiscard]] const std::vector<std::string>& path_segments() const noexcept { return m_path; }
  [[nodiscard]] std::string_view opaque_path() const noexcept { return m_opaque_path; }
  [[nodiscard]] std::optional<std::string_view> query() const noexcept;
  [[nodiscard]] std::optional<std::string_view> fragment() const noexcept;

  // Record operations with the standard's names, for callers that build a record by hand (URL Pattern's
  // canonicalizers start from "https://dummy.invalid/" and set one component at a time).
  void set_scheme_record(std::string scheme);  // the scheme as given, already lower-case ASCII
  void set_the_username(std::string_view value);  // "set the username": userinfo percent-encoding
  void set_the_password(std::string_view value);  // "set the password"
  void empty_path() noexcept;                      // a segment-list path with no segments
  void set_opaque_path_record(std::string path);  // the path becomes an opaque path
  void set_query_record(std::optional<std::string> query);
  void set_fragment_record(std::optional<std::string> fragment);
  void set_port_record(std::optional<std::uint16_t> port) noexcept { m_port = port; }

  // The URL Standard's API setters. They never fail loudly (the standard ignores bad values), except href,
  // whose failure is the parse failure of the new value.
  [[nodiscard]] tl::expected<void, parse_error> set_href(std::string_view value);
  void set_protocol(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_host(std::string_view value);
  void set_hostname(std::string_view value);
  void set_port(std::string_view value);
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  friend bool operator==(const url&, const url&) = default;

 private:
  friend class url_parser;

  std::string m_scheme;
  std::string m_username;
  std::string m_password;
  std::string m_host;  // serialized host; meaningful only when m_host_type is not none
  host_type m_host_type = host_type::none;
  std::optional<std::uint16_t> m_port;
  std::vector<std::string> m_path;
  std::string m_opaque_path;
  bool m_has_opaque_path = false;
  std::string m_query;
  bool m_has_query = false;
  std::string m_fragment;
  bool m_has_fragment = false;
};

}  // namespace url
