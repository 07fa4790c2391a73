// Pattern string -> part list, and part list -> canonical pattern string / regular expression text.
#include <string>
#include <unordered_set>

#include "parts.hpp"
#include "tokenizer.hpp"
#include "unicode.hpp"

namespace urlpattern::detail {
namespace {

// Characters that are syntax in a regular expression and in a pattern string respectively.
constexpr std::string_view k_regexp_specials = ".+*?^${}()[]|/\\";
// Every character listed here except ")" has its own case in the tokenizer; outside a group ")" is
// an ordinary character, so its escape is harmless. "/" and "." are missing because they are plain
// text in a pattern string, though not in a regular expression.
constexpr std::string_view k_pattern_specials = "+*?:{}()\\";

// Works byte by byte on UTF-8: the specials are all ASCII and the bytes of a multi-byte code point
// are all 0x80 or above, so a backslash never lands inside a code point.
std::string escape(std::string_view input, std::string_view specials) {
  std::string result;
  result.reserve(input.size());
  for (const char c : input) {
    if (specials.find(c) != std::string_view::npos) result.push_back('\\');
    result.push_back(c);
  }
  return result;
}

std::string escape_regexp(std::string_view input) {
  return escape(input, k_regexp_specials);
}
std::string escape_pattern(std::string_view input) {
  return escape(input, k_pattern_specials);
}

std::string_view modifier_text(part_modifier modifier) {
  switch (modifier) {
    case part_modifier::zero_or_more:
      return "*";
    case part_modifier::optional:
      return "?";
    case part_modifier::one_or_more:
      return "+";
    case part_modifier::none:
      break;
  }
  return "";
}

// Recursive-descent parser for a single pattern: the token index, the set of names and the numeric
// counter are never reset, so each instance handles one run() call. It keeps references to the
// options and the encoder, which must outlive it.
class pattern_parser {
 public:
  pattern_parser(const pattern_options& options, const encoding_callback& encode)
      : m_options(options), m_encode(encode), m_segment_wildcard(segment_wildcard_regexp(options)) {}

  support::result<part_list> run(std::string_view input);

 private:
  const token* try_consume(token_type type) {
    // No bounds check is needed: the token list finishes with an end token, and only the last step
    // of run() consumes that one, so m_index stays on a valid token until then.
    if (m_tokens[m_index].type != type) return nullptr;
    return &m_tokens[m_index++];
  }
  // "?" and "+" share one token type while "*" has its own, since it may also be a wildcard. In
  // "**" the first asterisk is taken as the group and the second one here as its modifier.
  const token* try_consume_modifier() {
    if (const token* t = try_consume(token_type::other_modifier)) return t;
    return try_consume(token_type::asterisk);
  }
  // A "*" is a wildcard group only where no ":name" precedes it; after a name it is a modifier.
  const token* try_consume_regexp_or_wildcard(const token* name) {
    const token* t = try_consume(token_type::regexp);
    if (name == nullptr && t == nullptr) t = try_consume(token_type::asterisk);
    return t;
  }
  // Fixed text inside "{...}": a run of plain and escaped characters.
  std::string consume_text() {
    std::string result;
    while (true) {
      const token* t = try_consume(token_type::character);
      if (t == nullptr) t = try_consume(token_type::escaped_char);
      if (t == nullptr) break;
      result.append(t->value);
    }
    return result;
  }

  support::result<void> flush_pending_fixed();
  support::result<void> add_part(std::string prefix, const token* name, const token* regexp_or_wildcard,
                                 std::string suffix, const token* modifier);

  const pattern_options& m_options;
  const encoding_callback& m_encode;
  std::string m_segment_wildcard;
  std::vector<token> m_tokens;
  part_list m_parts;
  // Raw text not yet encoded. It collects across characters, escapes and plain "{text}" so that
  // the encoder sees a whole run at once, and it must be flushed before any other part is appended
  // or the parts would come out in the wrong order.
  std::string m_pending_fixed;
  std::size_t m_index = 0;
  std::size_t m_next_numeric_name = 0;
  std::unordered_set<std::string> m_names;
};

// Turns the buffered text into one unmodified fixed_text part. An empty buffer adds nothing, so
// callers may flush repeatedly; if the encoder rejects the text, its error is passed on and no
// part is added.
support::result<void> pattern_parser::flush_pending_fixed() {
  if (m_pending_fixed.empty()) return {};
  auto encoded = m_encode(m_pending_fixed);
  if (!encoded) return tl::unexpected(std::move(encoded.error()));
  m_pending_fixed.clear();
  m_parts.push_back(part{part_type::fixed_text, std::move(*encoded), part_modifier::none, {}, {}, {}});
  return {};
}

// Takes one parsed group, where a null token means that piece was absent, and either buffers it as
// text or appends one part. Any error returned here ends the whole parse.
support::result<void> pattern_parser::add_part(std::string prefix, const token* name,
                                               const token* regexp_or_wildcard, std::string suffix,
                                               const token* modifier_token) {
  part_modifier modifier = part_modifier::none;
  if (modifier_token != nullptr) {
    if (modifier_token->value == "?") {
      modifier = part_modifier::optional;
    } else if (modifier_token->value == "*") {
      modifier = part_modifier::zero_or_more;
    } else if (modifier_token->value == "+") {
      modifier = part_modifier::one_or_more;
    }
  }
  // A plain "{text}" merges into the surrounding fixed text.
  if (name == nullptr && regexp_or_wildcard == nullptr && modifier == part_modifier::none) {
    // The suffix can be ignored: without a name or regexp in the braces, the first consume_text()
    // has already taken all the text. "a{b}c" therefore ends up as the single part "abc".
    m_pending_fixed += prefix;
    return {};
  }
  // Text in front of a braced group is still buffered at this point: in "a{b:c}" the "a" has to
  // become a part before the group does. For the unbraced shape run() has already flushed, and
  // this does nothing.
  if (auto flushed = flush_pending_fixed(); !flushed) return flushed;
  // "{text}?" and friends: fixed text with a modifier stays a part of its own.
  if (name == nullptr && regexp_or_wildcard == nullptr) {
    // "{}?" adds no part, but the flush above has already ended the run of text, so "a{}?b" gives
    // two fixed parts, "a" and "b", where "a{}b" gives one.
    if (prefix.empty()) return {};
    auto encoded = m_encode(prefix);
    if (!encoded) return tl::unexpected(std::move(encoded.error()));
    m_parts.push_back(part{part_type::fixed_text, std::move(*encoded), modifier, {}, {}, {}});
    return {};
  }

  // Go through the regexp text first so that "([^/]+?)" and "(.*)" mean exactly what ":name" and "*" mean.
  std::string regexp_value;
  if (regexp_or_wildcard == nullptr) {
    regexp_value = m_segment_wildcard;
  } else if (regexp_or_wildcard->type == token_type::asterisk) {
    regexp_value = k_full_wildcard_regexp;
  } else {
    regexp_value = regexp_or_wildcard->value;
  }
  part_type type = part_type::regexp;
  // The comparison is on exact text, backslash included: with delimiter "/" the text is "[^\/]+?",
  // and any other spelling of the same expression stays a regexp part. The value is cleared
  // because the type now says it all. ":name(.*)" becomes a full_wildcard that keeps its custom
  // name.
  if (regexp_value == m_segment_wildcard) {
    type = part_type::segment_wildcard;
    regexp_value.clear();
  } else if (regexp_value == k_full_wildcard_regexp) {
    type = part_type::full_wildcard;
    regexp_value.clear();
  }

  std::string group_name;
  if (name != nullptr) {
    group_name = name->value;
  } else {
    group_name = std::to_string(m_next_numeric_name++);
  }
  // A set rather than a scan of the part list keeps a pattern with many groups linear.
  if (!m_names.insert(group_name).second) {
    return support::fail("invalid pattern: duplicate group name '" + group_name + "'");
  }

  // Prefix and suffix are encoded separately, and also when they are empty, so the encoder has to
  // accept an empty string.
  auto encoded_prefix = m_encode(prefix);
  if (!encoded_prefix) return tl::unexpected(std::move(encoded_prefix.error()));
  auto encoded_suffix = m_encode(suffix);
  if (!encoded_suffix) return tl::unexpected(std::move(encoded_suffix.error()));
  m_parts.push_back(part{type, std::move(regexp_value), modifier, std::move(group_name),
                         std::move(*encoded_prefix), std::move(*encoded_suffix)});
  return {};
}

// Each pass of the loop consumes at least one token or fails. With "/" as prefix, "/foo/:id?"
// buffers "/foo", then meets the second "/" directly before a name, flushes the buffer and adds a
// segment wildcard "id" with prefix "/" and modifier optional.
support::result<part_list> pattern_parser::run(std::string_view input) {
  auto tokens = tokenize(input, tokenize_policy::strict);
  if (!tokens) return tl::unexpected(std::move(tokens.error()));
  m_tokens = std::move(*tokens);

  while (m_index < m_tokens.size()) {
    // First the shape <prefix char><name><regexp or wildcard><modifier>, any of them absent.
    const token* char_token = try_consume(token_type::character);
    const token* name_token = try_consume(token_type::name);
    const token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
    if (name_token != nullptr || regexp_or_wildcard != nullptr) {
      std::string prefix;
      if (char_token != nullptr) prefix = char_token->value;
      // Only the component's prefix code point becomes part of the group; other text stays fixed.
      if (!prefix.empty() && prefix != m_options.prefix) {
        // In "-:id" the "-" goes to the buffer and the group gets no prefix. For hostnames the
        // prefix option is empty, so every preceding character ends up here.
        m_pending_fixed += prefix;
        prefix.clear();
      }
      if (auto flushed = flush_pending_fixed(); !flushed) return tl::unexpected(std::move(flushed.error()));
      const token* modifier = try_consume_modifier();
      if (auto added = add_part(std::move(prefix), name_token, regexp_or_wildcard, {}, modifier); !added) {
        return tl::unexpected(std::move(added.error()));
      }
      continue;
    }
    // No group: buffer fixed text so that adjacent characters form one part.
    const token* fixed = char_token;
    // An escaped character is never offered as a group prefix: in "\/:id" the "/" stays fixed text
    // and the group "id" has an empty prefix.
    if (fixed == nullptr) fixed = try_consume(token_type::escaped_char);
    if (fixed != nullptr) {
      m_pending_fixed.append(fixed->value);
      continue;
    }
    // Then the shape {<prefix text><name><regexp or wildcard><suffix text>}<modifier>.
    if (try_consume(token_type::open) != nullptr) {
      std::string prefix = consume_text();
      name_token = try_consume(token_type::name);
      regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      std::string suffix = consume_text();
      // A failed try_consume() leaves m_index in place, so the message points at the token found
      // instead of the brace: "{a:b:c}" reports offset 4, where the second name starts.
      if (try_consume(token_type::close) == nullptr) {
        return support::fail("invalid pattern: expected '}' at offset " +
                             std::to_string(m_tokens[m_index].index));
      }
      const token* modifier = try_consume_modifier();
      if (auto added =
              add_part(std::move(prefix), name_token, regexp_or_wildcard, std::move(suffix), modifier);
          !added) {
        return tl::unexpected(std::move(added.error()));
      }
      continue;
    }
    // Nothing above matched, so this is the end or a misplaced token. Flushing first adds the
    // trailing text as the last part.
    if (auto flushed = flush_pending_fixed(); !flushed) return tl::unexpected(std::move(flushed.error()));
    if (try_consume(token_type::end) == nullptr) {
      return support::fail("invalid pattern: unexpected '" + std::string(m_tokens[m_index].value) +
                           "' at offset " + std::to_string(m_tokens[m_index].index));
    }
  }
  return std::move(m_parts);
}

}  // namespace

std::string escape_pattern_string(std::string_view input) {
  return escape_pattern(input);
}

std::string segment_wildcard_regexp(const pattern_options& options) {
  // The escape gives "[^\/]+?" for "/" and "[^\.]+?" for "."; an empty delimiter gives "[^]+?",
  // which accepts any character. The parser compares against this text and the generators print
  // it, so all of them must build it here.
  return "[^" + escape_regexp(options.delimiter) + "]+?";
}

support::result<part_list> parse_pattern_string(std::string_view input, const pattern_options& options,
                                                const encoding_callback& encode) {
  return pattern_parser(options, encode).run(input);
}

// Prefers the short forms and adds braces or a backslash only where neighbouring parts would
// otherwise be read differently when the result is parsed again. That is why each part is looked
// at together with the ones before and after it.
std::string generate_pattern_string(const part_list& parts, const pattern_options& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const part& p = parts[index];
    const part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (p.type == part_type::fixed_text) {
      if (p.modifier == part_modifier::none) {
        result += escape_pattern(p.value);
        continue;
      }
      result += "{" + escape_pattern(p.value) + "}";
      result += modifier_text(p.modifier);
      continue;
    }
    // Unnamed groups are named by std::to_string in the parser, so a leading digit marks a group
    // whose name must not be printed.
    const bool custom_name = !p.name.empty() && !is_ascii_digit(static_cast<unsigned char>(p.name[0]));
    // Braces are needed when the group carries text that the short forms cannot express.
    bool needs_grouping = !p.suffix.empty() || (!p.prefix.empty() && p.prefix != options.prefix);
    // ":name" directly followed by name characters (or by a numbered group) would read back as a longer name.
    if (!needs_grouping && custom_name && p.type == part_type::segment_wildcard &&
        p.modifier == part_modifier::none && next != nullptr && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == part_type::fixed_text) {
        // A group "id" followed by the text "x" is written "{:id}x", since ":idx" would be one
        // name.
        needs_grouping = !next->value.empty() && is_identifier_part(decode_at(next->value, 0).code_point);
      } else {
        // An unnamed group after ":id" starts with "(", as in ":id(.*)", which would parse as a
        // single group; braces keep them apart as "{:id}(.*)".
        needs_grouping = !next->name.empty() && is_ascii_digit(static_cast<unsigned char>(next->name[0]));
      }
    }
    // A group right after fixed text ending in the prefix code point would absorb it as its prefix.
    if (!needs_grouping && p.prefix.empty() && previous != nullptr &&
        previous->type == part_type::fixed_text && !previous->value.empty() && !options.prefix.empty() &&
        last_code_point(previous->value) == decode_at(options.prefix, 0).code_point) {
      // With prefix "/", the text "/foo/" followed by an unprefixed wildcard is written
      // "/foo/{*}"; without the braces the last "/" would move into the group.
      needs_grouping = true;
    }

    if (needs_grouping) result += "{";
    result += escape_pattern(p.prefix);
    if (custom_name) result += ":" + p.name;
    if (p.type == part_type::regexp) {
      result += "(" + p.value + ")";
    } else if (p.type == part_type::segment_wildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (p.type == part_type::full_wildcard) {
      if (!custom_name &&
          (previous == nullptr || previous->type == part_type::fixed_text ||
           previous->modifier != part_modifier::none || needs_grouping || !p.prefix.empty())) {
        // A bare "*" is possible only where it cannot be taken as the modifier of the group before
        // it: at the start, after fixed text, after a group that already has a modifier, or behind
        // a brace or prefix.
        result += "*";
      } else {
        // Used right after an unmodified group, where "*" would be read as its modifier, and after
        // a custom name, as in ":name(.*)".
        result += "(";
        result += k_full_wildcard_regexp;
        result += ")";
      }
    }
    // "\" keeps a suffix that starts with a name character from extending the name.
    if (p.type == part_type::segment_wildcard && custom_name && !p.suffix.empty() &&
        is_identifier_part(decode_at(p.suffix, 0).code_point)) {
      // A group "id" with suffix "x" becomes "{:id\x}", which the tokenizer reads as the name "id"
      // and an escaped "x".
      result += "\\";
    }
    result += escape_pattern(p.suffix);
    if (needs_grouping) result += "}";
    result += modifier_text(p.modifier);
  }
  return result;
}

// Adds one name per group in part order, and fixed text adds none. Each group's value is captured
// by one pair of parentheses, and all other grouping written here is non-capturing.
std::pair<std::string, std::vector<std::string>> generate_regular_expression(const part_list& parts,
                                                                             const pattern_options& options) {
  std::string result = "^";
  std::vector<std::string> names;
  for (const part& p : parts) {
    if (p.type == part_type::fixed_text) {
      if (p.modifier == part_modifier::none) {
        result += escape_regexp(p.value);
      } else {
        result += "(?:" + escape_regexp(p.value) + ")";
        result += modifier_text(p.modifier);
      }
      continue;
    }
    names.push_back(p.name);
    std::string value = p.value;
    if (p.type == part_type::segment_wildcard) {
      value = segment_wildcard_regexp(options);
    } else if (p.type == part_type::full_wildcard) {
      value = k_full_wildcard_regexp;
    }
    const std::string_view modifier = modifier_text(p.modifier);
    const bool repeats =
        p.modifier == part_modifier::zero_or_more || p.modifier == part_modifier::one_or_more;
    if (p.prefix.empty() && p.suffix.empty()) {
      if (!repeats) {
        result += "(" + value + ")";
        result += modifier;
      } else {
        // The repetition sits inside the capture, so the group's value is the whole repeated run
        // and not just its last iteration.
        result += "((?:" + value + ")";
        result += modifier;
        result += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp(p.prefix);
    const std::string suffix = escape_regexp(p.suffix);
    if (!repeats) {
      result += "(?:" + prefix + "(" + value + ")" + suffix + ")";
      result += modifier;
      continue;
    }
    // The first value is written out and later ones follow suffix plus prefix, so separators
    // between items are captured but the outer ones are not. With prefix "/", ":p+" gives
    // "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", which captures "a/b" from "/a/b".
    result +=
        "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" + suffix + ")";
    // The expression above already covers one or more items, so zero_or_more only has to make the
    // whole of it optional.
    if (p.modifier == part_modifier::zero_or_more) result += "?";
  }
  result += "$";
  return {std::move(result), std::move(names)};
}

}  // namespace urlpattern::detail
