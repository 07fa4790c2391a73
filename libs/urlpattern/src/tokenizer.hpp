// The pattern tokenizer: splits a pattern string into tokens (fixed characters, escapes, ":name" groups,
// "(regexp)" groups, braces and modifiers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <support/result.hpp>

namespace urlpattern::detail {

enum class token_type : std::uint8_t {
  open,            // "{"
  close,           // "}"
  regexp,          // "(...)"; the value is the text between the parentheses
  name,            // ":name"; the value is the name without the colon
  character,       // any other code point
  escaped_char,    // "\x"; the value is the escaped code point
  other_modifier,  // "?" or "+"
  asterisk,        // "*": a wildcard or a modifier, decided by the parser
  end,             // end of input
  invalid_char,    // only under the lenient policy: text the strict policy would reject
};

// Strict tokenizing fails on malformed text; lenient tokenizing turns it into invalid_char tokens so that the
// constructor string parser can still find component boundaries.
enum class tokenize_policy : std::uint8_t { strict, lenient };

struct token {
  token_type type;
  std::size_t index;       // byte offset of the token's first code point in the input
  std::string_view value;  // a view into the tokenized input, which must outlive the token list
};

[[nodiscard]] support::result<std::vector<token>> tokenize(std::string_view input, tokenize_policy policy);

}  // namespace urlpattern::detail
