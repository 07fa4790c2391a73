// The component matcher: fast paths for exact text and a lone "*", and otherwise a small backtracking
// program with a visited-state memo that follows ECMAScript's regular expression semantics.
#include "matcher.hpp"

#include <cassert>
#include <limits>
#include <memory>
#include <unordered_set>

#include "unicode.hpp"

namespace urlpattern::detail {
namespace {

constexpr std::uint32_t k_unbounded = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t k_unset = std::numeric_limits<std::size_t>::max();
// Above this many memo bits (8 MiB) the visited set switches from a bitmap to a hash set of the states
// actually reached, whose size is bounded by the work done.
constexpr std::size_t k_max_bitmap_bits = std::size_t{1} << 26;

bool is_line_terminator(char32_t c) noexcept {
  return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029;
}

}  // namespace

// The regular expression the standard generates, as a tree: just the constructs it can contain when there
// are no custom regexp groups.
struct matcher::node {
  enum class kind : std::uint8_t { literal, char_class, sequence, capture, repeat } type;
  std::string text;              // literal
  op char_class = op::any_char;  // char_class
  std::uint32_t delimiter = 0;   // char_class not_delimiter
  std::vector<node> children;    // sequence; capture and repeat hold one child
  std::uint32_t group = 0;       // capture
  std::uint32_t min = 0;         // repeat
  std::uint32_t max = 0;         // repeat (k_unbounded or min + 1 at most)
  bool greedy = true;            // repeat

  static node literal(std::string text) {
    return node{kind::literal, std::move(text), {}, 0, {}, 0, 0, 0, true};
  }
  static node sequence(std::vector<node> children) {
    return node{kind::sequence, {}, {}, 0, std::move(children), 0, 0, 0, true};
  }
  static node capture(std::uint32_t group, node child) {
    std::vector<node> children;
    children.push_back(std::move(child));
    return node{kind::capture, {}, {}, 0, std::move(children), group, 0, 0, true};
  }
  static node repeat(node child, std::uint32_t min, std::uint32_t max, bool greedy) {
    std::vector<node> children;
    children.push_back(std::move(child));
    return node{kind::repeat, {}, {}, 0, std::move(children), 0, min, max, greedy};
  }

  // Whether some path through the node consumes nothing; only such quantifier bodies need the check that
  // rejects an empty iteration.
  [[nodiscard]] bool can_match_empty() const {
    switch (type) {
      case kind::literal:
        return text.empty();
      case kind::char_class:
        return false;
      case kind::sequence:
        for (const node& child : children) {
          if (!child.can_match_empty()) return false;
        }
        return true;
      case kind::capture:
        return children[0].can_match_empty();
      case kind::repeat:
        return min == 0 || children[0].can_match_empty();
    }
    return true;
  }
};

class program_builder {
 public:
  using node = matcher::node;
  using op = matcher::op;

  explicit program_builder(matcher& m) : m_matcher(m) {}

  // The tree for one part, mirroring the regular expression forms of the standard:
  //   fixed text        L | (?:L)m
  //   group, no affix   (R) | (R)? | ((?:R)*) | ((?:R)+)
  //   group with affix  (?:P(R)S)m? | (?:P((?:R)(?:SP(?:R))*)S)?   (the last "?" only for zero-or-more)
  // with R = [^d]+? for a segment wildcard and R = .* for a full wildcard.
  node part_tree(const part& p, const pattern_options& options, std::uint32_t group) const {
    const auto bounds = [](part_modifier modifier) -> std::pair<std::uint32_t, std::uint32_t> {
      switch (modifier) {
        case part_modifier::optional:
          return {0, 1};
        case part_modifier::zero_or_more:
          return {0, k_unbounded};
        case part_modifier::one_or_more:
          return {1, k_unbounded};
        case part_modifier::none:
          break;
      }
      return {1, 1};
    };
    if (p.type == part_type::fixed_text) {
      if (p.modifier == part_modifier::none) return node::literal(p.value);
      const auto [min, max] = bounds(p.modifier);
      return node::repeat(node::literal(p.value), min, max, true);
    }
    assert(p.type != part_type::regexp);
    const auto wildcard = [&] {
      node cls{node::kind::char_class, {}, op::not_line_terminator, 0, {}, 0, 0, 0, true};
      if (p.type == part_type::segment_wildcard) {
        if (options.delimiter.empty()) {
          cls.char_class = op::any_char;
        } else {
          cls.char_class = op::not_delimiter;
          cls.delimiter = static_cast<unsigned char>(options.delimiter[0]);
        }
        return node::repeat(std::move(cls), 1, k_unbounded, false);
      }
      return node::repeat(std::move(cls), 0, k_unbounded, true);
    };
    const bool repeats =
        p.modifier == part_modifier::zero_or_more || p.modifier == part_modifier::one_or_more;
    const auto [min, max] = bounds(p.modifier);
    if (p.prefix.empty() && p.suffix.empty()) {
      if (!repeats) {
        node captured = node::capture(group, wildcard());
        if (p.modifier == part_modifier::none) return captured;
        return node::repeat(std::move(captured), 0, 1, true);
      }
      return node::capture(group, node::repeat(wildcard(), min, k_unbounded, true));
    }
    if (!repeats) {
      std::vector<node> body;
      body.push_back(node::literal(p.prefix));
      body.push_back(node::capture(group, wildcard()));
      body.push_back(node::literal(p.suffix));
      node sequence = node::sequence(std::move(body));
      if (p.modifier == part_modifier::none) return sequence;
      return node::repeat(std::move(sequence), 0, 1, true);
    }
    std::vector<node> again;
    again.push_back(node::literal(p.suffix + p.prefix));
    again.push_back(wildcard());
    std::vector<node> captured;
    captured.push_back(wildcard());
    captured.push_back(node::repeat(node::sequence(std::move(again)), 0, k_unbounded, true));
    std::vector<node> body;
    body.push_back(node::literal(p.prefix));
    body.push_back(node::capture(group, node::sequence(std::move(captured))));
    body.push_back(node::literal(p.suffix));
    node sequence = node::sequence(std::move(body));
    if (p.modifier == part_modifier::one_or_more) return sequence;
    return node::repeat(std::move(sequence), 0, 1, true);
  }

  void emit(const node& n, std::uint32_t depth) {
    switch (n.type) {
      case node::kind::literal:
        // An empty literal matches the empty string: no instruction at all.
        if (!n.text.empty()) {
          add({op::literal, static_cast<std::uint32_t>(m_matcher.m_literals.size()), 0});
          m_matcher.m_literals.push_back(n.text);
        }
        return;
      case node::kind::char_class:
        add({n.char_class, n.delimiter, 0});
        return;
      case node::kind::sequence:
        for (const node& child : n.children) emit(child, depth);
        return;
      case node::kind::capture:
        add({op::save, 2 * n.group, 0});
        emit(n.children[0], depth);
        add({op::save, 2 * n.group + 1, 0});
        return;
      case node::kind::repeat:
        emit_repeat(n, depth);
        return;
    }
  }

 private:
  std::uint32_t pc() const { return static_cast<std::uint32_t>(m_matcher.m_program.size()); }
  void add(matcher::instruction instruction) { m_matcher.m_program.push_back(instruction); }

  // Required iterations come first, unchecked. The optional ones follow the standard's RepeatMatcher:
  // greedy tries another iteration before the continuation, lazy the reverse, and an optional iteration
  // whose body could match empty is bracketed so that an empty iteration fails.
  void emit_repeat(const node& n, std::uint32_t depth) {
    const node& body = n.children[0];
    for (std::uint32_t i = 0; i < n.min; ++i) emit(body, depth);
    if (n.max == n.min) return;
    // A loop over one character class (".*", "[^/]+?") becomes a single run instruction: it tries the same
    // positions in the same order as the loop would, without a backtracking entry per character.
    if (n.max == k_unbounded && body.type == node::kind::char_class) {
      add({n.greedy ? op::greedy_run : op::lazy_run, body.delimiter,
           static_cast<std::uint32_t>(body.char_class)});
      return;
    }
    assert(n.max == k_unbounded || n.max == n.min + 1);
    const bool checked = body.can_match_empty();
    const std::uint32_t inner_depth = checked ? depth + 1 : depth;
    if (inner_depth > m_matcher.m_max_iteration_depth) m_matcher.m_max_iteration_depth = inner_depth;

    const std::uint32_t head = pc();
    add({op::split, 0, 0});
    const std::uint32_t body_start = pc();
    if (checked) add({op::iteration_begin, 0, 0});
    emit(body, inner_depth);
    if (checked) add({op::iteration_end, 0, 0});
    if (n.max == k_unbounded) add({op::jump, head, 0});
    const std::uint32_t exit = pc();
    m_matcher.m_program[head].x = n.greedy ? body_start : exit;
    m_matcher.m_program[head].y = n.greedy ? exit : body_start;
  }

  matcher& m_matcher;
};

matcher matcher::compile(const part_list& parts, const pattern_options& options) {
  matcher m;
  m.m_ignore_case = options.ignore_case;

  bool all_fixed = true;
  for (const part& p : parts) {
    if (p.type != part_type::fixed_text || p.modifier != part_modifier::none) all_fixed = false;
    if (p.type != part_type::fixed_text) ++m.m_group_count;
  }
  // Fast paths: a component of plain text compares strings; a lone "*" accepts any one-line string.
  if (all_fixed) {
    m.m_strategy = strategy::exact_text;
    for (const part& p : parts) m.m_exact += p.value;
    if (m.m_ignore_case) {
      m.m_literals.push_back(m.m_exact);
    }
  } else if (parts.size() == 1 && parts[0].type == part_type::full_wildcard && parts[0].prefix.empty() &&
             parts[0].suffix.empty() && parts[0].modifier == part_modifier::none) {
    m.m_strategy = strategy::any_text;
    return m;
  } else {
    m.m_strategy = strategy::program;
    program_builder builder(m);
    std::uint32_t group = 0;
    for (const part& p : parts) {
      const bool is_group = p.type != part_type::fixed_text;
      builder.emit(builder.part_tree(p, options, group), 0);
      if (is_group) ++group;
    }
    m.m_program.push_back({op::match, 0, 0});
    m.m_split_index.assign(m.m_program.size(), 0);
    for (std::size_t pc = 0; pc < m.m_program.size(); ++pc) {
      const op code = m.m_program[pc].code;
      if (code == op::split || code == op::greedy_run || code == op::lazy_run) {
        m.m_split_index[pc] = m.m_split_count++;
      }
    }
  }
  if (m.m_ignore_case) {
    for (const std::string& literal : m.m_literals) {
      std::u32string folded;
      for (std::size_t i = 0; i < literal.size();) {
        const decoded d = decode_at(literal, i);
        folded.push_back(simple_fold(d.code_point));
        i += d.length;
      }
      m.m_folded_literals.push_back(std::move(folded));
    }
  }
#ifndef NDEBUG
  if (m.m_strategy == strategy::program) m.check_invariants();
#endif
  return m;
}

void matcher::check_invariants() const {
  assert(!m_program.empty() && m_program.back().code == op::match);
  std::uint32_t branches = 0;
  for (const instruction& in : m_program) {
    switch (in.code) {
      case op::split:
        assert(in.x < m_program.size() && in.y < m_program.size());
        ++branches;
        break;
      case op::jump:
        assert(in.x < m_program.size());
        break;
      case op::greedy_run:
      case op::lazy_run:
        ++branches;
        break;
      case op::save:
        assert(in.x < 2 * m_group_count);
        break;
      case op::literal:
        assert(in.x < m_literals.size() && !m_literals[in.x].empty());
        break;
      default:
        break;
    }
  }
  assert(branches == m_split_count);
  assert(!m_ignore_case || m_folded_literals.size() == m_literals.size());
  (void)branches;
}

// Matches literal `index` at `pos`, advancing `pos` past it. Under ignore_case both sides are compared after
// simple case folding, code point by code point (the matched input may differ from the literal in length).
bool matcher::literal_at(std::uint32_t index, std::string_view input, std::size_t& pos) const {
  if (!m_ignore_case) {
    const std::string& literal = m_literals[index];
    if (input.size() - pos < literal.size() || input.compare(pos, literal.size(), literal) != 0) return false;
    pos += literal.size();
    return true;
  }
  std::size_t at = pos;
  for (const char32_t expected : m_folded_literals[index]) {
    if (at >= input.size()) return false;
    const decoded d = decode_at(input, at);
    if (simple_fold(d.code_point) != expected) return false;
    at += d.length;
  }
  pos = at;
  return true;
}

namespace {

// The visited set of (split instruction, iteration depth, position) states. A state that was reached before
// and is reached again must have failed (the search stops at the first success, and the state graph has no
// cycles: every loop either consumes input or is cut by its empty-iteration check), so it is not explored
// twice. This bounds the work by the number of states.
class visited_set {
 public:
  visited_set(std::size_t rows, std::size_t columns) : m_columns(columns) {
    const std::size_t bits = rows * columns;
    if (rows != 0 && bits / rows == columns && bits <= k_max_bitmap_bits) {
      m_bits.assign((bits + 63) / 64, 0);
    } else {
      m_sparse = std::make_unique<std::unordered_set<std::size_t>>();
    }
  }

  // Marks the state and returns true when it had not been seen.
  bool first_visit(std::size_t row, std::size_t column) {
    const std::size_t key = row * m_columns + column;
    if (m_sparse) return m_sparse->insert(key).second;
    std::uint64_t& word = m_bits[key / 64];
    const std::uint64_t bit = std::uint64_t{1} << (key % 64);
    if ((word & bit) != 0) return false;
    word |= bit;
    return true;
  }

 private:
  std::size_t m_columns;
  std::vector<std::uint64_t> m_bits;
  std::unique_ptr<std::unordered_set<std::size_t>> m_sparse;
};

// Backtracking entries: an alternative to resume, a capture slot to restore, or the remaining positions
// of a run instruction (to try below `pos` down to `start` for a greedy run, from `pos` upwards for a lazy
// one).
struct job {
  enum class kind : std::uint8_t { resume, restore, greedy_run, lazy_run } type;
  std::uint32_t pc;
  std::uint32_t depth;
  std::size_t pos;    // restore: the slot
  std::size_t start;  // restore: the old value; runs: where the run began
};

// The start of the code point before `pos` in well-formed UTF-8.
std::size_t previous_code_point(std::string_view input, std::size_t pos) noexcept {
  --pos;
  while (pos > 0 && (static_cast<unsigned char>(input[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

}  // namespace

bool matcher::class_accepts(op char_class, std::uint32_t delimiter, char32_t c) const noexcept {
  // No code point case-folds to "/", "." or a line terminator, so the classes ignore ignore_case.
  switch (char_class) {
    case op::not_delimiter:
      return c != delimiter;
    case op::not_line_terminator:
      return !is_line_terminator(c);
    default:
      return true;
  }
}

// Depth-first search in priority order. `depth` counts the innermost enclosing checked iterations that have
// not consumed anything yet: consuming a code point resets it to 0, and an iteration end with depth > 0 means
// that iteration was empty. Positions only grow, so (pc, depth, pos) decides the rest of the search.
bool matcher::run(std::string_view input, std::vector<std::size_t>* slots) const {
  const std::size_t n = input.size();
  const std::size_t depths = m_max_iteration_depth + 1;
  visited_set visited(static_cast<std::size_t>(m_split_count) * depths, n + 1);
  const auto row = [&](std::uint32_t pc, std::uint32_t depth) {
    return static_cast<std::size_t>(m_split_index[pc]) * depths + depth;
  };
  std::vector<job> stack;
  stack.push_back({job::kind::resume, 0, 0, 0, 0});
  while (!stack.empty()) {
    const job current = stack.back();
    stack.pop_back();
    std::uint32_t pc = current.pc;
    std::uint32_t depth = current.depth;
    std::size_t pos = current.pos;
    switch (current.type) {
      case job::kind::resume:
        break;
      case job::kind::restore:
        (*slots)[current.pos] = current.start;
        continue;
      case job::kind::greedy_run:
        // The next-shorter run. Its position was marked on the way forward, like a loop head.
        if (pos > current.start) {
          stack.push_back({job::kind::greedy_run, pc, depth, previous_code_point(input, pos), current.start});
        }
        if (pos != current.start) depth = 0;
        ++pc;
        break;
      case job::kind::lazy_run: {
        // One code point longer than the attempt that failed, if the class allows it.
        const instruction& in = m_program[pc];
        if (pos >= n) continue;
        const decoded next = decode_at(input, pos);
        if (!class_accepts(static_cast<op>(in.y), in.x, next.code_point)) continue;
        pos += next.length;
        if (!visited.first_visit(row(pc, 0), pos)) continue;
        stack.push_back({job::kind::lazy_run, pc, depth, pos, current.start});
        depth = 0;
        ++pc;
        break;
      }
    }
    bool alive = true;
    while (alive) {
      const instruction& in = m_program[pc];
      switch (in.code) {
        case op::literal: {
          const std::size_t before = pos;
          if (!literal_at(in.x, input, pos)) {
            alive = false;
            break;
          }
          if (pos != before) depth = 0;
          ++pc;
          break;
        }
        case op::any_char:
        case op::not_delimiter:
        case op::not_line_terminator: {
          if (pos >= n) {
            alive = false;
            break;
          }
          const decoded d = decode_at(input, pos);
          if (!class_accepts(in.code, in.x, d.code_point)) {
            alive = false;
            break;
          }
          pos += d.length;
          depth = 0;
          ++pc;
          break;
        }
        case op::greedy_run: {
          // Mark positions forward from here as the loop's head would be marked, stopping at one already
          // tried (everything from it on has failed), then continue from the longest fresh run; the shorter
          // ones are left on the stack.
          if (!visited.first_visit(row(pc, depth), pos)) {
            alive = false;
            break;
          }
          std::size_t end = pos;
          while (end < n) {
            const decoded d = decode_at(input, end);
            if (!class_accepts(static_cast<op>(in.y), in.x, d.code_point)) break;
            if (!visited.first_visit(row(pc, 0), end + d.length)) break;
            end += d.length;
          }
          if (end > pos) {
            stack.push_back({job::kind::greedy_run, pc, depth, previous_code_point(input, end), pos});
            depth = 0;
          }
          pos = end;
          ++pc;
          break;
        }
        case op::lazy_run:
          // Continue with no code point taken; a longer run is the alternative.
          if (!visited.first_visit(row(pc, depth), pos)) {
            alive = false;
            break;
          }
          stack.push_back({job::kind::lazy_run, pc, depth, pos, pos});
          ++pc;
          break;
        case op::split:
          if (!visited.first_visit(row(pc, depth), pos)) {
            alive = false;
            break;
          }
          stack.push_back({job::kind::resume, in.y, depth, pos, 0});
          pc = in.x;
          break;
        case op::jump:
          pc = in.x;
          break;
        case op::save:
          if (slots != nullptr) {
            stack.push_back({job::kind::restore, 0, 0, in.x, (*slots)[in.x]});
            (*slots)[in.x] = pos;
          }
          ++pc;
          break;
        case op::iteration_begin:
          ++depth;
          ++pc;
          break;
        case op::iteration_end:
          if (depth > 0) {
            alive = false;
            break;
          }
          ++pc;
          break;
        case op::match:
          if (pos == n) return true;
          alive = false;
          break;
      }
    }
  }
  return false;
}

bool matcher::test(std::string_view input) const {
  switch (m_strategy) {
    case strategy::exact_text:
      if (m_ignore_case) {
        std::size_t pos = 0;
        return literal_at(0, input, pos) && pos == input.size();
      }
      return input == m_exact;
    case strategy::any_text:
      for (std::size_t i = 0; i < input.size();) {
        const decoded d = decode_at(input, i);
        if (is_line_terminator(d.code_point)) return false;
        i += d.length;
      }
      return true;
    case strategy::program:
      return run(input, nullptr);
  }
  return false;
}

std::optional<group_values> matcher::exec(std::string_view input) const {
  if (m_strategy != strategy::program) {
    if (!test(input)) return std::nullopt;
    group_values values;
    if (m_strategy == strategy::any_text) values.emplace_back(input);
    return values;
  }
  std::vector<std::size_t> slots(2 * m_group_count, k_unset);
  if (!run(input, &slots)) return std::nullopt;
  group_values values;
  values.reserve(m_group_count);
  for (std::size_t g = 0; g < m_group_count; ++g) {
    const std::size_t begin = slots[2 * g];
    const std::size_t end = slots[2 * g + 1];
    if (begin == k_unset || end == k_unset) {
      values.emplace_back(std::nullopt);
    } else {
      values.emplace_back(input.substr(begin, end - begin));
    }
  }
  return values;
}

}  // namespace urlpattern::detail
