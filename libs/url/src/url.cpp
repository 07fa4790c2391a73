// The URL record: serializers, API getters and setters, origin, and the debug-build invariant check.
#include <cassert>
#include <string>

#include "chars.hpp"
#include "support/utf8.hpp"
#include "url/percent_encode.hpp"
#include "url/url.hpp"

namespace url {

std::string_view to_string(parse_error error) noexcept {
  switch (error) {
    case parse_error::relative_url_without_base:
      return "relative URL without a base";
    case parse_error::empty_host:
      return "empty host";
    case parse_error::invalid_port:
      return "invalid port number";
    case parse_error::invalid_ipv4:
      return "invalid IPv4 address";
    case parse_error::invalid_ipv6:
      return "invalid IPv6 address";
    case parse_error::invalid_domain_character:
      return "invalid domain character";
    case parse_error::invalid_idn:
      return "invalid international domain name";
    case parse_error::too_long:
      return "URLs more than 4 GB are not supported";
    case parse_error::invalid_scheme:
      return "invalid scheme";
  }
  return "invalid URL";
}

namespace {

// Host serialization with the port: the "host" getter, also used by the serializer and the origin.
void append_host_and_port(std::string& out, std::string_view host, std::optional<std::uint16_t> port) {
  out += host;
  if (port) {
    out += ':';
    out += std::to_string(*port);
  }
}

}  // namespace

std::string url::href_without_fragment() const {
  // 1. The scheme and ":".
  std::string output;
  output.reserve(m_scheme.size() + m_username.size() + m_password.size() + m_host.size() + m_path.size() +
                 (m_query ? m_query->size() : 0) + (m_fragment ? m_fragment->size() : 0) + 16);
  output += m_scheme;
  output += ':';
  if (has_host()) {
    // 2. "//", the credentials, the host and the port.
    output += "//";
    if (includes_credentials()) {
      output += m_username;
      if (!m_password.empty()) {
        output += ':';
        output += m_password;
      }
      output += '@';
    }
    append_host_and_port(output, m_host, m_port);
  } else if (!m_has_opaque_path && m_path.size() > 1 && m_path[0] == '/' && m_path[1] == '/') {
    // 3. A host-less path starting with an empty segment would read back as an authority: "/." keeps it a
    // path.
    output += "/.";
  }
  // 4-5. The path and the query.
  output += m_path;
  if (m_query) {
    output += '?';
    output += *m_query;
  }
  return output;
}

std::string url::href() const {
  std::string output = href_without_fragment();
  // 6. The fragment.
  if (m_fragment) {
    output += '#';
    output += *m_fragment;
  }
  return output;
}

std::string url::origin() const {
  switch (m_scheme_kind) {
    case special_scheme::ftp:
    case special_scheme::http:
    case special_scheme::https:
    case special_scheme::ws:
    case special_scheme::wss: {
      // A tuple origin: scheme, host and port.
      std::string output = m_scheme;
      output += "://";
      append_host_and_port(output, m_host, m_port);
      return output;
    }
    case special_scheme::file:
      // Left to the implementation by the standard; "When in doubt, return a new opaque origin."
      return "null";
    case special_scheme::none:
      break;
  }
  if (m_scheme == "blob") {
    // A blob URL has the origin of the URL in its path, if that is an http(s) or file URL. One level only:
    // the inner URL's own origin cannot be a blob lookup again, since its scheme is checked first.
    const auto inner = parse(pathname());
    if (inner &&
        (inner->m_scheme_kind == special_scheme::http || inner->m_scheme_kind == special_scheme::https ||
         inner->m_scheme_kind == special_scheme::file)) {
      return inner->origin();
    }
  }
  return "null";
}

std::string url::protocol() const {
  return m_scheme + ":";
}
std::string url::username() const {
  return m_username;
}
std::string url::password() const {
  return m_password;
}

std::string url::host() const {
  std::string output;
  if (has_host()) append_host_and_port(output, m_host, m_port);
  return output;
}

std::string url::hostname() const {
  return m_host;
}
std::string url::port() const {
  return m_port ? std::to_string(*m_port) : std::string();
}
std::string url::pathname() const {
  return m_path;
}

std::string url::search() const {
  // Null and empty queries both read as "".
  if (!m_query || m_query->empty()) return {};
  return "?" + *m_query;
}

std::string url::hash() const {
  if (!m_fragment || m_fragment->empty()) return {};
  return "#" + *m_fragment;
}

bool url::cannot_have_username_password_port() const noexcept {
  return m_host_type == host_type::none || m_host_type == host_type::empty ||
         m_scheme_kind == special_scheme::file;
}

std::vector<std::string_view> url::path_segments() const {
  std::vector<std::string_view> segments;
  if (m_has_opaque_path) return segments;
  const std::string_view path = m_path;
  // Every segment is preceded by its "/".
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t next = path.find('/', start + 1);
    const std::size_t end = next == std::string_view::npos ? path.size() : next;
    segments.push_back(path.substr(start + 1, end - start - 1));
    start = end;
  }
  return segments;
}

std::optional<std::string_view> url::query() const noexcept {
  if (!m_query) return std::nullopt;
  return std::string_view(*m_query);
}

std::optional<std::string_view> url::fragment() const noexcept {
  if (!m_fragment) return std::nullopt;
  return std::string_view(*m_fragment);
}

void url::set_scheme_record(std::string scheme) {
  m_scheme_kind = detail::classify_scheme(scheme);
  m_scheme = std::move(scheme);
}

void url::set_the_username(std::string_view value) {
  m_username = percent_encode(value, encode_set::userinfo);
}
void url::set_the_password(std::string_view value) {
  m_password = percent_encode(value, encode_set::userinfo);
}

void url::empty_path() noexcept {
  m_path.clear();
  m_has_opaque_path = false;
}

void url::set_opaque_path_record(std::string path) {
  m_path = std::move(path);
  m_has_opaque_path = true;
}

// The API setters follow the standard's steps; the basic URL parser with a state override does the work, and
// a value it rejects leaves whatever it had already changed, as in the standard.

tl::expected<void, parse_error> url::set_href(std::string_view value) {
  auto parsed = parse(value);
  if (!parsed) return tl::unexpected(parsed.error());
  *this = std::move(*parsed);
  return {};
}

void url::set_protocol(std::string_view value) {
  std::string input(value);
  input += ':';
  (void)parse_with_state_override(input, *this, state::scheme_start);
}

void url::set_username(std::string_view value) {
  if (cannot_have_username_password_port()) return;
  set_the_username(value);
}

void url::set_password(std::string_view value) {
  if (cannot_have_username_password_port()) return;
  set_the_password(value);
}

void url::set_host(std::string_view value) {
  if (m_has_opaque_path) return;
  (void)parse_with_state_override(value, *this, state::host);
}

void url::set_hostname(std::string_view value) {
  if (m_has_opaque_path) return;
  (void)parse_with_state_override(value, *this, state::hostname);
}

void url::set_port(std::string_view value) {
  if (cannot_have_username_password_port()) return;
  if (value.empty()) {
    m_port.reset();
    return;
  }
  (void)parse_with_state_override(value, *this, state::port);
}

void url::set_pathname(std::string_view value) {
  if (m_has_opaque_path) return;
  empty_path();
  (void)parse_with_state_override(value, *this, state::path_start);
}

void url::set_search(std::string_view value) {
  if (value.empty()) {
    m_query.reset();
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  m_query.emplace();
  (void)parse_with_state_override(value, *this, state::query);
}

void url::set_hash(std::string_view value) {
  if (value.empty()) {
    m_fragment.reset();
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  m_fragment.emplace();
  (void)parse_with_state_override(value, *this, state::fragment);
}

void url::check_invariants() const {
#ifndef NDEBUG
  // The scheme: an ASCII alpha, then alphanumerics, "+", "-" and "."; lower case; its kind matches.
  assert(!m_scheme.empty() && detail::is_ascii_alpha(m_scheme[0]));
  for (const char c : m_scheme) {
    assert(detail::is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.');
    assert(!detail::is_ascii_upper(c));
  }
  assert(m_scheme_kind == detail::classify_scheme(m_scheme));
  // Every component is ASCII (non-ASCII is always percent-encoded or punycoded).
  assert(support::utf8::is_ascii(m_username) && support::utf8::is_ascii(m_password) &&
         support::utf8::is_ascii(m_host));
  assert(support::utf8::is_ascii(m_path) && support::utf8::is_ascii(m_query.value_or("")) &&
         support::utf8::is_ascii(m_fragment.value_or("")));
  // The allowed scheme/host pairs: special URLs have a domain or IP address (file may have the empty host).
  if (is_special()) {
    assert(m_host_type == host_type::domain || m_host_type == host_type::ipv4 ||
           m_host_type == host_type::ipv6 ||
           (m_scheme_kind == special_scheme::file && m_host_type == host_type::empty));
    assert(!m_has_opaque_path);
  } else {
    assert(m_host_type != host_type::domain && m_host_type != host_type::ipv4);
  }
  // An empty or null host goes with an empty serialization; credentials and a port need a real host.
  assert((m_host_type == host_type::none || m_host_type == host_type::empty) == m_host.empty());
  if (cannot_have_username_password_port()) assert(!includes_credentials() && !m_port);
  // The default port is never stored.
  assert(!m_port || m_port != detail::default_port(m_scheme_kind));
  // A segment-list path is empty or starts with "/"; an opaque path never coexists with a host.
  assert(m_has_opaque_path || m_path.empty() || m_path[0] == '/');
  assert(!m_has_opaque_path || m_host_type == host_type::none);
#endif
}

}  // namespace url
