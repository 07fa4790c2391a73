// The URL record of the WHATWG URL Standard, its basic parser, its serializers and its API getters and
// setters.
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
  // Only a parse with a state override fails this way: the text given for a scheme is not one.
  invalid_scheme,
};

// The display text: "relative URL without a base", "empty host", "invalid port number", "invalid IPv4
// address", "invalid IPv6 address", "invalid domain character", "invalid international domain name", "URLs
// more than 4 GB are not supported" (and "invalid scheme").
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

// The special schemes; `none` for every other scheme.
enum class special_scheme : std::uint8_t { none, ftp, file, http, https, ws, wss };

class url;

// The basic URL parser: `input` (UTF-8) against an optional base URL. Invalid UTF-8 sequences are read as
// U+FFFD, as a browser does when it turns a byte string into the scalar values the standard parses.
[[nodiscard]] tl::expected<url, parse_error> parse(std::string_view input, const url* base = nullptr);

// Runs the basic URL parser over `input` against an existing record with a state override (as the API setters
// and URL Pattern's component canonicalizers do). Returns the failure, or nothing on success (which includes
// the standard's early "return" without failure); `record` is updated in place, also when the parse fails
// part way.
[[nodiscard]] tl::expected<void, parse_error> parse_with_state_override(std::string_view input, url& record,
                                                                        state override_state);

// The domain parser (UTS #46 ToASCII through ICU, then the forbidden-code-point check).
// Exposed for the URL Pattern canonicalizers and the IDNA conformance tests.
[[nodiscard]] tl::expected<std::string, parse_error> domain_to_ascii(std::string_view domain,
                                                                     bool be_strict = false);

// The host parser, returning the serialized host: a domain, "[v6 address]", a dotted IPv4 address, an opaque
// host (`is_opaque`, as for non-special URLs) or "" (the empty host, only when `is_opaque`).
[[nodiscard]] tl::expected<std::string, parse_error> parse_host(std::string_view input,
                                                                bool is_opaque = false);

// A URL record. Every component is ASCII, stored as the parser leaves it (already percent-encoded).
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
  [[nodiscard]] std::string hostname() const;  // "example.com" (the serialized host, "" when null)
  [[nodiscard]] std::string port() const;      // "" or the decimal port
  [[nodiscard]] std::string pathname() const;  // the URL path serializer
  [[nodiscard]] std::string search() const;    // "" or "?query"
  [[nodiscard]] std::string hash() const;      // "" or "#fragment"

  // The URL serializer with "exclude fragment" set.
  [[nodiscard]] std::string href_without_fragment() const;

  // Record accessors.
  [[nodiscard]] std::string_view scheme() const noexcept { return m_scheme; }  // "https"
  [[nodiscard]] special_scheme scheme_kind() const noexcept { return m_scheme_kind; }
  [[nodiscard]] bool is_special() const noexcept { return m_scheme_kind != special_scheme::none; }
  [[nodiscard]] bool has_opaque_path() const noexcept { return m_has_opaque_path; }
  [[nodiscard]] host_type host_kind() const noexcept { return m_host_type; }
  [[nodiscard]] bool has_host() const noexcept { return m_host_type != host_type::none; }
  [[nodiscard]] std::string_view serialized_host() const noexcept { return m_host; }  // "" when null
  [[nodiscard]] bool includes_credentials() const noexcept {
    return !m_username.empty() || !m_password.empty();
  }
  [[nodiscard]] bool cannot_have_username_password_port() const noexcept;
  [[nodiscard]] std::optional<std::uint16_t> port_number() const noexcept { return m_port; }
  // The serialized path: "/a/b" for a segment list, the path itself when it is opaque.
  [[nodiscard]] std::string_view path() const noexcept { return m_path; }
  // The segments of a segment-list path (none when the path is opaque).
  [[nodiscard]] std::vector<std::string_view> path_segments() const;
  [[nodiscard]] std::optional<std::string_view> query() const noexcept;
  [[nodiscard]] std::optional<std::string_view> fragment() const noexcept;

  // Record operations under the standard's names, for callers that build a record by hand (URL Pattern's
  // canonicalizers start from "https://dummy.invalid/" and set one component at a time). They store what they
  // are given; keeping the record valid is the caller's part.
  void set_scheme_record(std::string scheme);     // a lower-case ASCII scheme
  void set_the_username(std::string_view value);  // "set the username": userinfo percent-encoding
  void set_the_password(std::string_view value);  // "set the password": userinfo percent-encoding
  void empty_path() noexcept;                     // a segment-list path with no segments
  void set_opaque_path_record(std::string path);  // the path becomes this opaque path
  void set_query_record(std::optional<std::string> query) { m_query = std::move(query); }
  void set_fragment_record(std::optional<std::string> fragment) { m_fragment = std::move(fragment); }
  void set_port_record(std::optional<std::uint16_t> port) noexcept { m_port = port; }

  // The URL Standard's API setters. Like the standard's they ignore a value they cannot use; only href
  // reports its failure (the parse failure of the new value, leaving the record unchanged).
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

  void check_invariants() const;

  std::string m_scheme;
  special_scheme m_scheme_kind = special_scheme::none;  // derived from m_scheme
  std::string m_username;
  std::string m_password;
  std::string m_host;  // the serialized host; empty when m_host_type is none or empty
  host_type m_host_type = host_type::none;
  std::optional<std::uint16_t> m_port;
  // Segments are kept serialized ("/a/b"): a segment never holds "/", so the list and the text are
  // one-to-one, and the path serializer becomes a copy.
  std::string m_path;
  bool m_has_opaque_path = false;
  std::optional<std::string> m_query;
  std::optional<std::string> m_fragment;
};

}  // namespace url
