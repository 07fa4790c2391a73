// The basic URL parser: one state machine over the input's UTF-8 bytes, writing straight into the URL record.
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "chars.hpp"
#include "detail.hpp"
#include "host.hpp"
#include "support/utf8.hpp"
#include "url/percent_encode.hpp"
#include "url/url.hpp"

namespace url {

using detail::is_ascii_alpha;
using detail::is_ascii_alphanumeric;
using detail::is_ascii_digit;

namespace {

// Bytes that a state copies unchanged and that never end or redirect it. A run of them is copied in one step,
// which is exactly what the per-code-point steps would do one at a time; every other byte takes the full
// step.
struct byte_class {
  bool plain[256];
};

// Printable ASCII except `excluded`: for the states that percent-encode (every set holds C0 controls, space
// and all non-ASCII bytes).
constexpr byte_class printable_except(std::string_view excluded) {
  byte_class c{};
  for (int b = 0x21; b <= 0x7E; ++b)
    c.plain[b] = excluded.find(static_cast<char>(b)) == std::string_view::npos;
  return c;
}

// Every byte except `excluded`: for the states that only buffer.
constexpr byte_class any_except(std::string_view excluded) {
  byte_class c{};
  for (int b = 0; b < 256; ++b) c.plain[b] = excluded.find(static_cast<char>(b)) == std::string_view::npos;
  return c;
}

// Outside the path percent-encode set, and not a segment end ("/", "\", "?", "#").
constexpr byte_class k_path_plain = printable_except("\"#<>?^`{}/\\");
// Outside the C0 control set, and not "?", "#" or a space (which looks ahead).
constexpr byte_class k_opaque_path_plain = printable_except("?#");
// Outside the special-query set (a superset of the query set), and not "#".
constexpr byte_class k_query_plain = printable_except("\"#<>'");
constexpr byte_class k_fragment_plain = printable_except("\"<>`");
constexpr byte_class k_authority_plain = any_except("@/?#\\");
constexpr byte_class k_host_plain = any_except(":/?#\\[]");

}  // namespace

// One run of the basic URL parser. `c` is read per byte: every code point the algorithm compares against is
// ASCII, and the bytes of a non-ASCII code point are copied or percent-encoded one by one, which gives the
// same UTF-8 the standard's per-code-point steps produce.
class url_parser {
 public:
  url_parser(std::string_view input, const url* base, url& record, std::optional<state> state_override)
      : m_input(input),
        m_size(static_cast<std::int64_t>(input.size())),
        m_base(base),
        m_url(record),
        m_override(state_override),
        m_state(state_override.value_or(state::scheme_start)) {}

  tl::expected<void, parse_error> run();

  // Everything the serializer writes (plus its separators), so that the size check needs no serialization.
  static std::uint64_t serialized_size(const url& record) noexcept {
    return record.m_scheme.size() + record.m_username.size() + record.m_password.size() +
           record.m_host.size() + record.m_path.size() + (record.m_query ? record.m_query->size() : 0) +
           (record.m_fragment ? record.m_fragment->size() : 0) + 16;
  }

  // The record's debug-build self check (a no-op in release builds).
  static void check_invariants(const url& record) { record.check_invariants(); }

 private:
  static constexpr int k_eof = -1;

  // The code point the pointer points to, or EOF.
  [[nodiscard]] int c() const noexcept {
    return m_pointer >= 0 && m_pointer < m_size ? static_cast<unsigned char>(m_input[m_pointer]) : k_eof;
  }
  // The code points after the pointer.
  [[nodiscard]] std::string_view remaining() const noexcept {
    const std::int64_t next = m_pointer + 1;
    return next < m_size ? m_input.substr(static_cast<std::size_t>(next)) : std::string_view{};
  }
  [[nodiscard]] bool remaining_starts_with(char ch) const noexcept {
    const std::string_view rest = remaining();
    return !rest.empty() && rest.front() == ch;
  }
  // The code points from the pointer to the end.
  [[nodiscard]] std::string_view from_pointer() const noexcept {
    return m_pointer < m_size ? m_input.substr(static_cast<std::size_t>(m_pointer)) : std::string_view{};
  }
  [[nodiscard]] bool special() const noexcept { return m_url.is_special(); }
  // Appends the run of plain bytes that starts at the pointer to `out` and leaves the pointer on its last
  // byte. The caller has checked that the byte at the pointer is plain.
  void copy_plain_run(std::string& out, const byte_class& plain) {
    const char* data = m_input.data();
    std::int64_t end = m_pointer + 1;
    while (end < m_size && plain.plain[static_cast<unsigned char>(data[end])]) ++end;
    out.append(data + m_pointer, static_cast<std::size_t>(end - m_pointer));
    m_pointer = end - 1;
  }
  [[nodiscard]] bool is_file() const noexcept { return m_url.m_scheme_kind == special_scheme::file; }

  void set_scheme(std::string scheme) {
    m_url.m_scheme_kind = detail::classify_scheme(scheme);
    m_url.m_scheme = std::move(scheme);
  }
  void set_host(detail::parsed_host host) {
    m_url.m_host = std::move(host.serialized);
    m_url.m_host_type = host.type;
  }
  void set_empty_host() {
    m_url.m_host.clear();
    m_url.m_host_type = host_type::empty;
  }
  void copy_authority_from_base() {
    m_url.m_username = m_base->m_username;
    m_url.m_password = m_base->m_password;
    m_url.m_host = m_base->m_host;
    m_url.m_host_type = m_base->m_host_type;
    m_url.m_port = m_base->m_port;
  }

  // "Shorten url's path": drop the last segment, except a file URL's lone normalized drive letter.
  void shorten_path() {
    std::string& path = m_url.m_path;
    if (is_file() && path.size() == 3 && path[0] == '/' &&
        detail::is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
      return;
    }
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.erase(slash);
  }
  void append_segment(std::string_view segment) {
    m_url.m_path += '/';
    m_url.m_path += segment;
  }
  // A byte of the input, UTF-8 percent-encoded with `set`.
  static void append_encoded(std::string& out, int ch, encode_set set) {
    const char byte = static_cast<char>(ch);
    if (in_encode_set(static_cast<unsigned char>(byte), set)) {
      static constexpr char k_hex[] = "0123456789ABCDEF";
      out += '%';
      out += k_hex[(ch >> 4) & 0xF];
      out += k_hex[ch & 0xF];
    } else {
      out += byte;
    }
  }

  tl::expected<void, parse_error> authority_end();

  std::string_view m_input;
  std::int64_t m_size;
  std::int64_t m_pointer = 0;
  const url* m_base;
  url& m_url;
  std::optional<state> m_override;
  state m_state;
  std::string m_buffer;
  bool m_at_sign_seen = false;
  bool m_inside_brackets = false;
  bool m_password_token_seen = false;
};

tl::expected<void, parse_error> url_parser::run() {
  using tl::unexpected;
  // Keep running the state machine; after a run stop at EOF, otherwise move the pointer on by one.
  for (;; ++m_pointer) {
    const int ch = c();
    switch (m_state) {
      case state::scheme_start: {
        // 1. An ASCII alpha starts a scheme.
        if (ch != k_eof && is_ascii_alpha(static_cast<char>(ch))) {
          m_buffer += detail::ascii_lower(static_cast<char>(ch));
          m_state = state::scheme;
        } else if (!m_override) {
          // 2. Otherwise there is no scheme: read the input again as relative.
          m_state = state::no_scheme;
          --m_pointer;
        } else {
          // 3.
          return unexpected(parse_error::invalid_scheme);
        }
        break;
      }

      case state::scheme: {
        if (ch != k_eof &&
            (is_ascii_alphanumeric(static_cast<char>(ch)) || ch == '+' || ch == '-' || ch == '.')) {
          // 1. Scheme code points, lower-cased.
          m_buffer += detail::ascii_lower(static_cast<char>(ch));
        } else if (ch == ':') {
          // 2.1. With a state override, a scheme change may not cross between special and not special, give
          // credentials or a port to a file URL, or take a file URL's empty host away.
          if (m_override) {
            const bool buffer_special = detail::classify_scheme(m_buffer) != special_scheme::none;
            if (special() != buffer_special) return {};
            if ((m_url.includes_credentials() || m_url.m_port) && m_buffer == "file") return {};
            if (is_file() && m_url.m_host_type == host_type::empty) return {};
          }
          // 2.2.
          set_scheme(std::move(m_buffer));
          m_buffer.clear();
          // 2.3. A setter drops a port that is now the default, and stops.
          if (m_override) {
            if (m_url.m_port && m_url.m_port == detail::default_port(m_url.m_scheme_kind))
              m_url.m_port.reset();
            return {};
          }
          if (is_file()) {
            // 2.5.
            m_state = state::file;
          } else if (special() && m_base != nullptr && m_base->m_scheme == m_url.m_scheme) {
            // 2.6. Same special scheme as the base: it may be relative to it.
            m_state = state::special_relative_or_authority;
          } else if (special()) {
            // 2.7.
            m_state = state::special_authority_slashes;
          } else if (remaining_starts_with('/')) {
            // 2.8.
            m_state = state::path_or_authority;
            ++m_pointer;
          } else {
            // 2.9. "scheme:" without a slash: an opaque path.
            m_url.m_path.clear();
            m_url.m_has_opaque_path = true;
            m_state = state::opaque_path;
          }
        } else if (!m_override) {
          // 3. Not a scheme after all: start over, relative.
          m_buffer.clear();
          m_state = state::no_scheme;
          m_pointer = -1;
        } else {
          // 4.
          return unexpected(parse_error::invalid_scheme);
        }
        break;
      }

      case state::no_scheme: {
        // 1. Without a base (or with an opaque-path base, unless only a fragment follows) there is nothing to
        // resolve against.
        if (m_base == nullptr || (m_base->m_has_opaque_path && ch != '#')) {
          return unexpected(parse_error::relative_url_without_base);
        }
        if (m_base->m_has_opaque_path && ch == '#') {
          // 2. A fragment against an opaque-path base.
          set_scheme(m_base->m_scheme);
          m_url.m_path = m_base->m_path;
          m_url.m_has_opaque_path = true;
          m_url.m_query = m_base->m_query;
          m_url.m_fragment.emplace();
          m_state = state::fragment;
        } else if (m_base->m_scheme_kind != special_scheme::file) {
          // 3.
          m_state = state::relative;
          --m_pointer;
        } else {
          // 4.
          m_state = state::file;
          --m_pointer;
        }
        break;
      }

      case state::special_relative_or_authority: {
        // 1. "//" starts an authority; 2. anything else is relative to the base.
        if (ch == '/' && remaining_starts_with('/')) {
          m_state = state::special_authority_ignore_slashes;
          ++m_pointer;
        } else {
          m_state = state::relative;
          --m_pointer;
        }
        break;
      }

      case state::path_or_authority: {
        // 1. A second "/" starts an authority; 2. otherwise it is a path.
        if (ch == '/') {
          m_state = state::authority;
        } else {
          m_state = state::path;
          --m_pointer;
        }
        break;
      }

      case state::relative: {
        // 1. Only reachable with a base, unless a caller asked for this state as an override.
        if (m_base == nullptr) return unexpected(parse_error::relative_url_without_base);
        // 2. The scheme comes from the base.
        set_scheme(m_base->m_scheme);
        if (ch == '/' || (special() && ch == '\\')) {
          // 3-4.
          m_state = state::relative_slash;
        } else {
          // 5.1. Everything up to the query comes from the base.
          copy_authority_from_base();
          m_url.m_path = m_base->m_path;
          m_url.m_query = m_base->m_query;
          if (ch == '?') {
            // 5.2.
            m_url.m_query.emplace();
            m_state = state::query;
          } else if (ch == '#') {
            // 5.3.
            m_url.m_fragment.emplace();
            m_state = state::fragment;
          } else if (ch != k_eof) {
            // 5.4. A relative path replaces the base's last segment.
            m_url.m_query.reset();
            shorten_path();
            m_state = state::path;
            --m_pointer;
          }
        }
        break;
      }

      case state::relative_slash: {
        if (m_base == nullptr) return unexpected(parse_error::relative_url_without_base);
        if (special() && (ch == '/' || ch == '\\')) {
          // 1.
          m_state = state::special_authority_ignore_slashes;
        } else if (ch == '/') {
          // 2.
          m_state = state::authority;
        } else {
          // 3. An absolute path on the base's authority.
          copy_authority_from_base();
          m_state = state::path;
          --m_pointer;
        }
        break;
      }

      case state::special_authority_slashes: {
        // 1. "//"; 2. anything else is forgiven and read as the authority.
        if (ch == '/' && remaining_starts_with('/')) {
          m_state = state::special_authority_ignore_slashes;
          ++m_pointer;
        } else {
          m_state = state::special_authority_ignore_slashes;
          --m_pointer;
        }
        break;
      }

      case state::special_authority_ignore_slashes: {
        // 1. Skip any further slashes and backslashes.
        if (ch != '/' && ch != '\\') {
          m_state = state::authority;
          --m_pointer;
        }
        break;
      }

      case state::authority: {
        if (ch == '@') {
          // 1. What came before the last "@" is the userinfo; an earlier "@" was part of it.
          if (m_at_sign_seen) m_buffer.insert(0, "%40");
          m_at_sign_seen = true;
          for (const char byte : m_buffer) {
            // The first ":" separates the username from the password.
            if (byte == ':' && !m_password_token_seen) {
              m_password_token_seen = true;
              continue;
            }
            append_encoded(m_password_token_seen ? m_url.m_password : m_url.m_username,
                           static_cast<unsigned char>(byte), encode_set::userinfo);
          }
          m_buffer.clear();
        } else if (ch == k_eof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
          // 2. The end of the authority: read the host from where it began.
          auto ended = authority_end();
          if (!ended) return ended;
        } else if (k_authority_plain.plain[ch]) {
          // 3.
          copy_plain_run(m_buffer, k_authority_plain);
        } else {
          m_buffer += static_cast<char>(ch);
        }
        break;
      }

      case state::host:
      case state::hostname: {
        if (m_override && is_file()) {
          // 1. A file URL's host has its own rules.
          --m_pointer;
          m_state = state::file_host;
        } else if (ch == ':' && !m_inside_brackets) {
          // 2. A ":" outside brackets ends the host and starts the port.
          if (m_buffer.empty()) return unexpected(parse_error::empty_host);
          // The hostname setter takes no port.
          if (m_override == state::hostname) return unexpected(parse_error::invalid_domain_character);
          auto host = detail::parse_host(m_buffer, !special());
          if (!host) return unexpected(host.error());
          set_host(std::move(*host));
          m_buffer.clear();
          m_state = state::port;
        } else if (ch == k_eof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
          // 3. The end of the host.
          --m_pointer;
          if (special() && m_buffer.empty()) return unexpected(parse_error::empty_host);
          // A setter may not empty the host of a URL with credentials or a port.
          if (m_override && m_buffer.empty() && (m_url.includes_credentials() || m_url.m_port)) {
            return unexpected(parse_error::empty_host);
          }
          auto host = detail::parse_host(m_buffer, !special());
          if (!host) return unexpected(host.error());
          set_host(std::move(*host));
          m_buffer.clear();
          m_state = state::path_start;
          if (m_override) return {};
        } else {
          // 4. Brackets hide the ":" of an IPv6 address.
          if (ch == '[') m_inside_brackets = true;
          if (ch == ']') m_inside_brackets = false;
          if (k_host_plain.plain[ch]) {
            copy_plain_run(m_buffer, k_host_plain);
          } else {
            m_buffer += static_cast<char>(ch);
          }
        }
        break;
      }

      case state::port: {
        if (ch != k_eof && is_ascii_digit(static_cast<char>(ch))) {
          // 1.
          m_buffer += static_cast<char>(ch);
        } else if (ch == k_eof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\') ||
                   m_override) {
          // 2. The end of the port.
          if (!m_buffer.empty()) {
            // Leading zeros are allowed, so the digits are summed with a cap rather than counted.
            std::uint32_t port = 0;
            for (const char digit : m_buffer) {
              port = port * 10 + static_cast<std::uint32_t>(digit - '0');
              if (port > 0xFFFF) return unexpected(parse_error::invalid_port);
            }
            // The scheme's default port is not kept.
            if (port == detail::default_port(m_url.m_scheme_kind)) {
              m_url.m_port.reset();
            } else {
              m_url.m_port = static_cast<std::uint16_t>(port);
            }
            m_buffer.clear();
            if (m_override) return {};
          }
          if (m_override) return unexpected(parse_error::invalid_port);
          m_state = state::path_start;
          --m_pointer;
        } else {
          // 3.
          return unexpected(parse_error::invalid_port);
        }
        break;
      }

      case state::file: {
        // 1-2.
        set_scheme("file");
        set_empty_host();
        if (ch == '/' || ch == '\\') {
          // 3.
          m_state = state::file_slash;
        } else if (m_base != nullptr && m_base->m_scheme_kind == special_scheme::file) {
          // 4.1. Relative to a file base.
          m_url.m_host = m_base->m_host;
          m_url.m_host_type = m_base->m_host_type;
          m_url.m_path = m_base->m_path;
          m_url.m_query = m_base->m_query;
          if (ch == '?') {
            // 4.2.
            m_url.m_query.emplace();
            m_state = state::query;
          } else if (ch == '#') {
            // 4.3.
            m_url.m_fragment.emplace();
            m_state = state::fragment;
          } else if (ch != k_eof) {
            // 4.4. A drive letter replaces the base's whole path, anything else its last segment.
            m_url.m_query.reset();
            if (!detail::starts_with_windows_drive_letter(from_pointer())) {
              shorten_path();
            } else {
              m_url.m_path.clear();
            }
            m_state = state::path;
            --m_pointer;
          }
        } else {
          // 5.
          m_state = state::path;
          --m_pointer;
        }
        break;
      }

      case state::file_slash: {
        if (ch == '/' || ch == '\\') {
          // 1.
          m_state = state::file_host;
        } else {
          // 2.1. "/path" against a file base keeps the base's host and its drive letter.
          if (m_base != nullptr && m_base->m_scheme_kind == special_scheme::file) {
            m_url.m_host = m_base->m_host;
            m_url.m_host_type = m_base->m_host_type;
            const std::string_view base_path = m_base->m_path;
            if (!detail::starts_with_windows_drive_letter(from_pointer()) && base_path.size() >= 3 &&
                detail::is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
                (base_path.size() == 3 || base_path[3] == '/')) {
              append_segment(base_path.substr(1, 2));
            }
          }
          // 2.2.
          m_state = state::path;
          --m_pointer;
        }
        break;
      }

      case state::file_host: {
        if (ch == k_eof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
          // 1. The end of the host.
          --m_pointer;
          if (!m_override && detail::is_windows_drive_letter(m_buffer)) {
            // 1.1. "file://C:/" — the drive letter is the first path segment, not a host; the buffer is
            // carried into the path state.
            m_state = state::path;
          } else if (m_buffer.empty()) {
            // 1.2.
            set_empty_host();
            if (m_override) return {};
            m_state = state::path_start;
          } else {
            // 1.3. "localhost" is the same as no host at all.
            auto host = detail::parse_host(m_buffer, !special());
            if (!host) return unexpected(host.error());
            if (host->serialized == "localhost") {
              set_empty_host();
            } else {
              set_host(std::move(*host));
            }
            if (m_override) return {};
            m_buffer.clear();
            m_state = state::path_start;
          }
        } else {
          // 2.
          m_buffer += static_cast<char>(ch);
        }
        break;
      }

      case state::path_start: {
        if (special()) {
          // 1. Special URLs always have a path; a leading slash or backslash is consumed.
          m_state = state::path;
          if (ch != '/' && ch != '\\') --m_pointer;
        } else if (!m_override && ch == '?') {
          // 2.
          m_url.m_query.emplace();
          m_state = state::query;
        } else if (!m_override && ch == '#') {
          // 3.
          m_url.m_fragment.emplace();
          m_state = state::fragment;
        } else if (ch != k_eof) {
          // 4.
          m_state = state::path;
          if (ch != '/') --m_pointer;
        } else if (m_override && m_url.m_host_type == host_type::none) {
          // 5. The pathname setter on a host-less URL leaves one empty segment.
          append_segment("");
        }
        break;
      }

      case state::path: {
        const bool slash = ch == '/' || (special() && ch == '\\');
        if (ch == k_eof || slash || (!m_override && (ch == '?' || ch == '#'))) {
          // 1. The end of a segment.
          if (detail::is_double_dot_segment(m_buffer)) {
            // 1.2. ".." removes the previous segment; at the end of the path it leaves a trailing slash.
            shorten_path();
            if (!slash) append_segment("");
          } else if (detail::is_single_dot_segment(m_buffer) && !slash) {
            // 1.3. "." at the end of the path leaves a trailing slash.
            append_segment("");
          } else if (!detail::is_single_dot_segment(m_buffer)) {
            // 1.4. A file URL's first segment "C|" is normalized to "C:".
            if (is_file() && m_url.m_path.empty() && detail::is_windows_drive_letter(m_buffer))
              m_buffer[1] = ':';
            append_segment(m_buffer);
          }
          m_buffer.clear();
          if (ch == '?') {
            // 1.6.
            m_url.m_query.emplace();
            m_state = state::query;
          }
          if (ch == '#') {
            // 1.7.
            m_url.m_fragment.emplace();
            m_state = state::fragment;
          }
        } else if (k_path_plain.plain[ch]) {
          // 2. Percent-encode with the path set (nothing to encode in a plain run).
          copy_plain_run(m_buffer, k_path_plain);
        } else {
          append_encoded(m_buffer, ch, encode_set::path);
        }
        break;
      }

      case state::opaque_path: {
        if (ch == '?') {
          // 1.
          m_url.m_query.emplace();
          m_state = state::query;
        } else if (ch == '#') {
          // 2.
          m_url.m_fragment.emplace();
          m_state = state::fragment;
        } else if (ch == ' ') {
          // 3. A space just before the query or fragment is encoded, so that it cannot end up trailing.
          if (remaining_starts_with('?') || remaining_starts_with('#')) {
            m_url.m_path += "%20";
          } else {
            m_url.m_path += ' ';
          }
        } else if (ch != k_eof && k_opaque_path_plain.plain[ch]) {
          // 4. Percent-encode with the C0 control set (nothing to encode in a plain run).
          copy_plain_run(m_url.m_path, k_opaque_path_plain);
        } else if (ch != k_eof) {
          append_encoded(m_url.m_path, ch, encode_set::c0_control);
        }
        break;
      }

      case state::query: {
        // UTF-8 is stateless, so the standard's buffered "percent-encode after encoding" is done per byte.
        if (!m_url.m_query) m_url.m_query.emplace();
        if ((!m_override && ch == '#') || ch == k_eof) {
          // 2. The end of the query.
          if (ch == '#') {
            m_url.m_fragment.emplace();
            m_state = state::fragment;
          }
        } else if (k_query_plain.plain[ch]) {
          // 3. Percent-encode (nothing to encode in a plain run).
          copy_plain_run(*m_url.m_query, k_query_plain);
        } else {
          // The special-query set adds "'" for special URLs.
          append_encoded(*m_url.m_query, ch, special() ? encode_set::special_query : encode_set::query);
        }
        break;
      }

      case state::fragment: {
        // 1. Percent-encode with the fragment set.
        if (!m_url.m_fragment) m_url.m_fragment.emplace();
        if (ch != k_eof && k_fragment_plain.plain[ch]) {
          copy_plain_run(*m_url.m_fragment, k_fragment_plain);
        } else if (ch != k_eof) {
          append_encoded(*m_url.m_fragment, ch, encode_set::fragment);
        }
        break;
      }
    }
    if (m_pointer >= m_size) break;
  }
  return {};
}

// The authority state's step 2: an "@" without a host fails; otherwise rewind to the host's first code point.
tl::expected<void, parse_error> url_parser::authority_end() {
  if (m_at_sign_seen && m_buffer.empty()) return tl::unexpected(parse_error::empty_host);
  m_pointer -= static_cast<std::int64_t>(m_buffer.size()) + 1;
  m_buffer.clear();
  m_state = state::host;
  return {};
}

namespace detail {
namespace {

// Prepares the input as the parser reads it: scalar values (ill-formed UTF-8 becomes U+FFFD), without leading
// and trailing C0 controls and spaces (only for a fresh URL) and without any tab or newline. `storage`
// receives a copy only when something had to change.
std::string_view prepare_input(std::string_view input, bool trim, std::string& storage) {
  if (trim) {
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  }
  // memchr is the fastest scan there is, and inputs can be huge.
  const bool has_tab_or_newline =
      !input.empty() && (std::memchr(input.data(), '\t', input.size()) != nullptr ||
                         std::memchr(input.data(), '\n', input.size()) != nullptr ||
                         std::memchr(input.data(), '\r', input.size()) != nullptr);
  const bool valid = support::utf8::is_valid(input);
  if (!has_tab_or_newline && valid) return input;
  if (has_tab_or_newline) {
    storage.reserve(input.size());
    for (const char ch : input) {
      if (!is_ascii_tab_or_newline(ch)) storage += ch;
    }
  } else {
    storage.assign(input);
  }
  if (!valid) storage = support::utf8::replace_invalid(storage);
  return storage;
}

}  // namespace

tl::expected<url, parse_error> parse_with_limit(std::string_view input, const url* base,
                                                std::uint64_t limit) {
  if (input.size() > limit) return tl::unexpected(parse_error::too_long);
  std::string storage;
  const std::string_view prepared = prepare_input(input, true, storage);
  url record;
  url_parser parser(prepared, base, record, std::nullopt);
  if (auto result = parser.run(); !result) return tl::unexpected(result.error());
  // Percent-encoding can make the URL up to nine times longer than its input, and a base adds its own parts.
  if (url_parser::serialized_size(record) > limit) return tl::unexpected(parse_error::too_long);
  url_parser::check_invariants(record);
  return record;
}

tl::expected<void, parse_error> parse_with_state_override_and_limit(std::string_view input, url& record,
                                                                    state override_state,
                                                                    std::uint64_t limit) {
  if (input.size() > limit) return tl::unexpected(parse_error::too_long);
  std::string storage;
  const std::string_view prepared = prepare_input(input, false, storage);
  url_parser parser(prepared, nullptr, record, override_state);
  auto result = parser.run();
  if (result && url_parser::serialized_size(record) > limit) return tl::unexpected(parse_error::too_long);
  return result;
}

}  // namespace detail

tl::expected<url, parse_error> parse(std::string_view input, const url* base) {
  return detail::parse_with_limit(input, base, detail::k_max_url_length);
}

tl::expected<void, parse_error> parse_with_state_override(std::string_view input, url& record,
                                                          state override_state) {
  return detail::parse_with_state_override_and_limit(input, record, override_state, detail::k_max_url_length);
}

}  // namespace url
