// The pattern tokenizer. Positions are byte offsets into well-formed UTF-8 and always advance by whole code
// points, so every token value is a complete run of code points.
#include "tokenizer.hpp"

#include <string>

#include "unicode.hpp"

namespace urlpattern::detail {
namespace {

class tokenizer {
 public:
  tokenizer(std::string_view input, tokenize_policy policy) : m_input(input), m_policy(policy) {}

  support::result<std::vector<token>> run();

 private:
  // Reads the code point at m_next and steps m_next past it.
  void next_code_point() noexcept {
    const decoded d = decode_at(m_input, m_next);
    m_code_point = d.code_point;
    m_next += d.length;
  }
  void seek(std::size_t index) noexcept {
    m_next = index;
    next_code_point();
  }

  // Appends a token whose value is input[value_pos, value_pos + value_len) and resumes at next_pos.
  void add(token_type type, std::size_t next_pos, std::size_t value_pos, std::size_t value_len) {
    m_tokens.push_back(token{type, m_index, m_input.substr(value_pos, value_len)});
    m_index = next_pos;
  }
  void add(token_type type, std::size_t next_pos, std::size_t value_pos) {
    add(type, next_pos, value_pos, next_pos - value_pos);
  }
  void add(token_type type) { add(type, m_next, m_index); }

  // Strict: the whole pattern is rejected. Lenient: the offending text becomes one invalid_char token.
  support::result<void> error(std::size_t next_pos, std::size_t value_pos, std::string_view what) {
    if (m_policy == tokenize_policy::strict) {
      return support::fail("invalid pattern: " + std::string(what) + " at offset " + std::to_string(m_index));
    }
    add(token_type::invalid_char, next_pos, value_pos);
    return {};
  }

  support::result<void> regexp_group();

  std::string_view m_input;
  tokenize_policy m_policy;
  std::vector<token> m_tokens;
  std::size_t m_index = 0;
  std::size_t m_next = 0;
  char32_t m_code_point = 0;
};

// A "(...)" group: ASCII only, balanced, every nested "(" opening a "(?" construct, not starting with "?".
support::result<void> tokenizer::regexp_group() {
  std::size_t depth = 1;
  std::size_t position = m_next;
  const std::size_t start = position;
  const auto fail_here = [&](std::string_view what) { return error(start, m_index, what); };
  while (position < m_input.size()) {
    seek(position);
    if (m_code_point >= 0x80) return fail_here("non-ASCII character in a regexp group");
    if (position == start && m_code_point == U'?') return fail_here("regexp group starting with '?'");
    if (m_code_point == U'\\') {
      if (position + 1 == m_input.size()) return fail_here("unterminated escape in a regexp group");
      next_code_point();
      if (m_code_point >= 0x80) return fail_here("non-ASCII character in a regexp group");
      position = m_next;
      continue;
    }
    if (m_code_point == U')') {
      if (--depth == 0) {
        position = m_next;
        break;
      }
    } else if (m_code_point == U'(') {
      ++depth;
      if (position + 1 == m_input.size()) return fail_here("unterminated regexp group");
      // Only non-capturing and assertion groups may nest: "(" must be followed by "?".
      const std::size_t after_paren = m_next;
      next_code_point();
      if (m_code_point != U'?') return fail_here("capturing group inside a regexp group");
      m_next = after_paren;
    }
    position = m_next;
  }
  if (depth != 0) return fail_here("unbalanced regexp group");
  const std::size_t length = position - start - 1;
  if (length == 0) return fail_here("empty regexp group");
  add(token_type::regexp, position, start, length);
  return {};
}

support::result<std::vector<token>> tokenizer::run() {
  while (m_index < m_input.size()) {
    seek(m_index);
    support::result<void> step;
    switch (m_code_point) {
      case U'*':
        add(token_type::asterisk);
        break;
      case U'+':
      case U'?':
        add(token_type::other_modifier);
        break;
      case U'\\': {
        if (m_index + 1 == m_input.size()) {
          step = error(m_next, m_index, "trailing backslash");
          break;
        }
        const std::size_t escaped_index = m_next;
        next_code_point();
        add(token_type::escaped_char, m_next, escaped_index);
        break;
      }
      case U'{':
        add(token_type::open);
        break;
      case U'}':
        add(token_type::close);
        break;
      case U':': {
        // The name runs for as long as the code points form an identifier.
        std::size_t position = m_next;
        const std::size_t start = position;
        while (position < m_input.size()) {
          seek(position);
          const bool first = position == start;
          if (!(first ? is_identifier_start(m_code_point) : is_identifier_part(m_code_point))) break;
          position = m_next;
        }
        if (position <= start) {
          step = error(start, m_index, "':' without a group name");
          break;
        }
        add(token_type::name, position, start);
        break;
      }
      case U'(':
        step = regexp_group();
        break;
      default:
        add(token_type::character);
        break;
    }
    if (!step) return tl::unexpected(std::move(step.error()));
  }
  add(token_type::end, m_index, m_index);
  return std::move(m_tokens);
}

}  // namespace

support::result<std::vector<token>> tokenize(std::string_view input, tokenize_policy policy) {
  return tokenizer(input, policy).run();
}

}  // namespace urlpattern::detail
