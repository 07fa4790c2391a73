// Matching one component's part list against one component string, without a regular expression engine.
//
// The standard defines a component's meaning as an ECMAScript regular expression ("v" flag, "i" for
// ignoreCase) generated from the part list. For part lists without custom regexp groups the matcher gives
// exactly that expression's answer and capture values, including its lazy/greedy priorities and its rule that
// a quantifier iteration matching the empty string fails, and it does so in O(states x input) time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parts.hpp"

namespace urlpattern::detail {

// Value of each group in order; nullopt is a group that did not take part (an optional group left out).
using group_values = std::vector<std::optional<std::string_view>>;

class matcher {
 public:
  // `parts` must hold no regexp part (the component compiler refuses those before this point).
  [[nodiscard]] static matcher compile(const part_list& parts, const pattern_options& options);

  [[nodiscard]] bool test(std::string_view input) const;
  [[nodiscard]] std::optional<group_values> exec(std::string_view input) const;

  // Which strategy was chosen; exposed so tests can check that the fast paths are taken.
  enum class strategy : std::uint8_t { exact_text, any_text, program };
  [[nodiscard]] strategy kind() const noexcept { return m_strategy; }

 private:
  enum class op : std::uint8_t {
    literal,              // the text of m_literals[x]
    any_char,             // [^] : one code point
    not_delimiter,        // [^d] : one code point other than the ASCII delimiter x
    not_line_terminator,  // .   : one code point other than LF, CR, U+2028, U+2029
    greedy_run,           // any number of code points of class y (delimiter x), longest first
    lazy_run,             // any number of code points of class y (delimiter x), shortest first
    split,                // try x, then y on failure
    jump,                 // go to x
    save,                 // capture slot x = position
    iteration_begin,      // a quantifier iteration that may match empty starts here
    iteration_end,        // ...and fails here if it consumed nothing
    match,                // succeed at the end of the input
  };
  struct instruction {
    op code;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
  };
  struct node;
  friend class program_builder;

  bool run(std::string_view input, std::vector<std::size_t>* slots) const;
  // Debug builds: every jump lands inside the program, every slot and literal exists, the program ends in
  // match, and the memo rows cover every branching instruction.
  void check_invariants() const;
  [[nodiscard]] bool class_accepts(op char_class, std::uint32_t delimiter, char32_t c) const noexcept;
  bool literal_at(std::uint32_t literal, std::string_view input, std::size_t& pos) const;

  strategy m_strategy = strategy::program;
  bool m_ignore_case = false;
  std::size_t m_group_count = 0;
  std::string m_exact;  // exact_text: the whole component
  std::vector<instruction> m_program;
  std::vector<std::string> m_literals;
  std::vector<std::u32string> m_folded_literals;  // case-folded copies, used with ignore_case
  std::vector<std::uint32_t> m_split_index;       // pc -> index among branching instructions (memo rows)
  std::uint32_t m_split_count = 0;
  std::uint32_t m_max_iteration_depth = 0;
};

}  // namespace urlpattern::detail
