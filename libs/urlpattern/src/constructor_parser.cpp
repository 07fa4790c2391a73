// The constructor string parser: a state machine over lenient tokens. Working on tokens rather than code
// points keeps pattern syntax (":name", "(...)", "{...}") from being mistaken for URL separators.
#include "constructor_parser.hpp"

#include <vector>

#include "canonicalize.hpp"
#include "component.hpp"
#include "tokenizer.hpp"

namespace urlpattern::detail {
namespace {

enum class state : std::uint8_t {
  init,
  protocol,
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done,
};

class constructor_parser {
 public:
  constructor_parser(std::string_view input, std::vector<token> tokens)
      : m_input(input), m_tokens(std::move(tokens)) {}

  support::result<init> run();

 private:
  const token& safe_token(std::size_t index) const {
    // The list always ends with the end token, which stands in for anything past it.
    return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
  }
  // True when the token at `index` is the plain (not syntax) character `value`.
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const token& t = safe_token(index);
    if (t.value != value) return false;
    return t.type == token_type::character || t.type == token_type::escaped_char ||
           t.type == token_type::invalid_char;
  }
  bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(m_token_index + 1, "/") &&
           is_non_special_pattern_char(m_token_index + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
  bool is_port_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, "/"); }
  bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, "#"); }
  bool is_ipv6_open() const { return is_non_special_pattern_char(m_token_index, "["); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(m_token_index, "]"); }
  bool is_group_open() const { return m_tokens[m_token_index].type == token_type::open; }
  bool is_group_close() const { return m_tokens[m_token_index].type == token_type::close; }

  // A "?" starts the search unless it is a modifier: right after a name, regexp, "}" or "*" it is one.
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(m_token_index, "?")) return true;
    if (m_tokens[m_token_index].value != "?") return false;
    if (m_token_index == 0) return true;
    const token_type previous = safe_token(m_token_index - 1).type;
    return !(previous == token_type::name || previous == token_type::regexp ||
             previous == token_type::close || previous == token_type::asterisk);
  }

  // The input text from the start of the current component up to the current token.
  std::string make_component_string() const {
    const std::size_t start = safe_token(m_component_start).index;
    const std::size_t end = m_tokens[m_token_index].index;
    return std::string(m_input.substr(start, end - start));
  }

  std::optional<std::string>* field(state s) {
    switch (s) {
      case state::protocol:
        return &m_result.protocol;
      case state::username:
        return &m_result.username;
      case state::password:
        return &m_result.password;
      case state::hostname:
        return &m_result.hostname;
      case state::port:
        return &m_result.port;
      case state::pathname:
        return &m_result.pathname;
      case state::search:
        return &m_result.search;
      case state::hash:
        return &m_result.hash;
      default:
        return nullptr;
    }
  }

  void change_state(state new_state, std::size_t skip);
  void rewind() {
    m_token_index = m_component_start;
    m_token_increment = 0;
  }
  void rewind_and_set_state(state s) {
    rewind();
    m_state = s;
  }
  support::result<void> compute_protocol_matches_special_scheme();

  std::string_view m_input;
  std::vector<token> m_tokens;
  init m_result;
  std::size_t m_component_start = 0;
  std::size_t m_token_index = 0;
  std::size_t m_token_increment = 1;
  std::size_t m_group_depth = 0;
  // Signed: a stray "]" takes it below zero, after which no ":" starts a port (as the standard reads).
  long m_hostname_ipv6_bracket_depth = 0;
  bool m_protocol_matches_special_scheme = false;
  state m_state = state::init;
};

// Leaving a component stores its text; moving past components the string skipped fills them with the
// defaults a URL would have ("" host, "/" or "" path, "" query) so that they do not become wildcards.
void constructor_parser::change_state(state new_state, std::size_t skip) {
  if (m_state != state::init && m_state != state::authority && m_state != state::done) {
    *field(m_state) = make_component_string();
  }
  if (m_state != state::init && new_state != state::done) {
    const bool before_host = m_state == state::protocol || m_state == state::authority ||
                             m_state == state::username || m_state == state::password;
    const bool before_path = before_host || m_state == state::hostname || m_state == state::port;
    if (before_host &&
        (new_state == state::port || new_state == state::pathname || new_state == state::search ||
         new_state == state::hash) &&
        !m_result.hostname) {
      m_result.hostname = "";
    }
    if (before_path && (new_state == state::search || new_state == state::hash) && !m_result.pathname) {
      m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
    }
    if ((before_path || m_state == state::pathname) && new_state == state::hash && !m_result.search) {
      m_result.search = "";
    }
  }
  m_state = new_state;
  m_token_index += skip;
  m_component_start = m_token_index;
  m_token_increment = 0;
}

// The protocol is compiled early because a special scheme changes how the rest is read: it implies an
// authority and a "/" path even without "//".
support::result<void> constructor_parser::compute_protocol_matches_special_scheme() {
  const std::string protocol = make_component_string();
  auto compiled = component::compile(protocol, canonicalize_protocol, k_default_options);
  if (!compiled) return tl::unexpected(std::move(compiled.error()));
  if (matches_special_scheme(*compiled)) m_protocol_matches_special_scheme = true;
  return {};
}

support::result<init> constructor_parser::run() {
  while (m_token_index < m_tokens.size()) {
    m_token_increment = 1;
    if (m_tokens[m_token_index].type == token_type::end) {
      if (m_state == state::init) {
        // No protocol terminator anywhere: a relative pattern, starting at the path, search or hash.
        rewind();
        if (is_hash_prefix()) {
          change_state(state::hash, 1);
        } else if (is_search_prefix()) {
          change_state(state::search, 1);
        } else {
          change_state(state::pathname, 0);
        }
        m_token_index += m_token_increment;
        continue;
      }
      if (m_state == state::authority) {
        // No "@" was found, so the authority is all host and port.
        rewind_and_set_state(state::hostname);
        m_token_index += m_token_increment;
        continue;
      }
      change_state(state::done, 0);
      break;
    }
    // Separators inside "{...}" do not count: a component boundary cannot fall inside a group.
    if (is_group_open()) {
      ++m_group_depth;
      m_token_index += m_token_increment;
      continue;
    }
    if (m_group_depth > 0) {
      if (is_group_close()) {
        --m_group_depth;
      } else {
        m_token_index += m_token_increment;
        continue;
      }
    }
    switch (m_state) {
      case state::init:
        if (is_protocol_suffix()) rewind_and_set_state(state::protocol);
        break;
      case state::protocol:
        if (is_protocol_suffix()) {
          if (auto computed = compute_protocol_matches_special_scheme(); !computed) {
            return tl::unexpected(std::move(computed.error()));
          }
          state next = state::pathname;
          std::size_t skip = 1;
          if (next_is_authority_slashes()) {
            next = state::authority;
            skip = 3;
          } else if (m_protocol_matches_special_scheme) {
            next = state::authority;
          }
          change_state(next, skip);
        }
        break;
      case state::authority:
        if (is_identity_terminator()) {
          rewind_and_set_state(state::username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(state::hostname);
        }
        break;
      case state::username:
        if (is_password_prefix()) {
          change_state(state::password, 1);
        } else if (is_identity_terminator()) {
          change_state(state::hostname, 1);
        }
        break;
      case state::password:
        if (is_identity_terminator()) change_state(state::hostname, 1);
        break;
      case state::hostname:
        // ":" inside "[...]" belongs to an IPv6 address, not to a port.
        if (is_ipv6_open()) {
          ++m_hostname_ipv6_bracket_depth;
        } else if (is_ipv6_close()) {
          --m_hostname_ipv6_bracket_depth;
        } else if (is_port_prefix() && m_hostname_ipv6_bracket_depth == 0) {
          change_state(state::port, 1);
        } else if (is_pathname_start()) {
          change_state(state::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(state::search, 1);
        } else if (is_hash_prefix()) {
          change_state(state::hash, 1);
        }
        break;
      case state::port:
        if (is_pathname_start()) {
          change_state(state::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(state::search, 1);
        } else if (is_hash_prefix()) {
          change_state(state::hash, 1);
        }
        break;
      case state::pathname:
        if (is_search_prefix()) {
          change_state(state::search, 1);
        } else if (is_hash_prefix()) {
          change_state(state::hash, 1);
        }
        break;
      case state::search:
        if (is_hash_prefix()) change_state(state::hash, 1);
        break;
      case state::hash:
      case state::done:
        break;
    }
    m_token_index += m_token_increment;
  }
  // A host without a port means the default port, not any port: "https://example.com" is one origin.
  if (m_result.hostname && !m_result.port) m_result.port = "";
  return std::move(m_result);
}

}  // namespace

support::result<init> parse_constructor_string(std::string_view input) {
  auto tokens = tokenize(input, tokenize_policy::lenient);
  if (!tokens) return tl::unexpected(std::move(tokens.error()));
  return constructor_parser(input, std::move(*tokens)).run();
}

}  // namespace urlpattern::detail
