// SHA-256, base64 and the inline-code scanner behind the content-security-policy hashes.
#include "csp.hpp"

#include <algorithm>
#include <cctype>

namespace kova_embed {

namespace {

// One constant for each of the 64 rounds: compress_block adds k_round[i] in round i, so both the
// values and their order affect every digest.
constexpr std::array<std::uint32_t, 64> k_round = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must lie between 1 and 31, because 0 would make the left shift 32 bits wide, which is
// undefined for a 32-bit value. The calls here use constants from 2 to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

// Folds one block into `state`. `block` must have 64 readable bytes, and sha256 must pass the
// blocks in message order, since each result is the next call's input.
void compress_block(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w{};
  for (std::size_t i = 0; i < 16; ++i) {
    // Widening to 32 bits before the shift matters: a plain byte promotes to int, and a large one
    // shifted by 24 would not fit it.
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  auto [a, b, c, d, e, f, g, h] = state;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t t1 =
        h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k_round[i] + w[i];
    const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The order carries the step: each variable takes its neighbour's old value before that
    // neighbour is overwritten, so `a` comes last.
    h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  const std::array<std::uint32_t, 8> add = {a, b, c, d, e, f, g, h};
  for (std::size_t i = 0; i < 8; ++i) state[i] += add[i];
}

// `at` must not exceed text.size(), or the unsigned subtraction wraps. `word` must be lower case,
// since only `text` is folded.
bool iequals_prefix(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Position of the first case-insensitive `word` at or after `from`, or npos.
std::size_t ifind(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
    if (iequals_prefix(text, i, word)) return i;
  }
  return std::string_view::npos;
}

struct start_tag {
  std::size_t end = std::string_view::npos;  // one past ">"
  bool has_src = false;
};

// Reads the attributes of a start tag from `at` (just after the tag name) to its ">", honouring quoted
// values, which may hold ">".
start_tag read_start_tag(std::string_view html, std::size_t at) {
  start_tag tag;
  std::size_t i = at;
  while (i < html.size()) {
    while (i < html.size() && (is_space(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size()) break;
    if (html[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    const std::size_t name_start = i;
    while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
    const std::string_view name = html.substr(name_start, i - name_start);
    // The length test keeps longer names such as "srcset" from counting as "src".
    if (name.size() == 3 && iequals_prefix(name, 0, "src")) tag.has_src = true;
    while (i < html.size() && is_space(html[i])) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && is_space(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const std::size_t close = html.find(html[i], i + 1);
        // An unclosed quote consumes the rest of the input, so `end` stays npos and the caller
        // sees an unfinished tag.
        i = close == std::string_view::npos ? html.size() : close + 1;
      } else {
        while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
      }
    }
  }
  return tag;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view data) {
  std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  // Rounds down to whole blocks: 130 bytes give 128 here and leave 2 for the tail.
  std::size_t full = data.size() / 64 * 64;
  for (std::size_t i = 0; i < full; i += 64) compress_block(state, bytes + i);
  // Padding: 0x80, zeros, then the message length in bits as a 64-bit big-endian number.
  std::array<std::uint8_t, 128> tail{};
  const std::size_t rest = data.size() - full;
  std::copy(bytes + full, bytes + data.size(), tail.begin());
  tail[rest] = 0x80;
  // The 0x80 byte and the 8 length bytes need 9 bytes after the rest. With 55 left over they just
  // fill one block (55 + 9 = 64); with 56 a second block is needed.
  const std::size_t tail_size = rest < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  // Writes from the last byte backwards, lowest byte first. A 3-byte message has 24 bits, so
  // tail[63] becomes 0x18 and the seven bytes before it stay zero.
  for (std::size_t i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  for (std::size_t i = 0; i < tail_size; i += 64) compress_block(state, tail.data() + i);
  std::array<std::uint8_t, 32> out{};
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * j));
  }
  return out;
}

std::string base64(std::span<const std::uint8_t> data) {
  static constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Exact output size, four characters per started group of three: a 32-byte digest gives 34 / 3 *
  // 4 = 44, the last being "=".
  out.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, data.size() - i);
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    if (n > 1) v |= std::uint32_t{data[i + 1]} << 8;
    if (n > 2) v |= data[i + 2];
    out += k_alphabet[(v >> 18) & 63];
    out += k_alphabet[(v >> 12) & 63];
    out += n > 1 ? k_alphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? k_alphabet[v & 63] : '=';
  }
  return out;
}

// The returned views point into `html`, so its storage must outlive them. An unclosed comment or
// start tag ends the scan, keeping the blocks found so far.
std::vector<std::string_view> inline_code_blocks(std::string_view html) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (html.compare(i, 4, "<!--") == 0) {
      const std::size_t close = html.find("-->", i + 4);
      if (close == std::string_view::npos) break;
      i = close + 3;
      continue;
    }
    // "<script" or "<style" followed by a blank, "/" or ">"; anything longer is another element.
    std::string_view element;
    for (const std::string_view name : {std::string_view("script"), std::string_view("style")}) {
      const std::size_t after = i + 1 + name.size();
      if (iequals_prefix(html, i + 1, name) && after < html.size() &&
          (is_space(html[after]) || html[after] == '>' || html[after] == '/')) {
        element = name;
      }
    }
    // Steps past this "<" alone, so that a tag starting right after it is still found.
    if (element.empty()) {
      ++i;
      continue;
    }
    const start_tag tag = read_start_tag(html, i + 1 + element.size());
    if (tag.end == std::string_view::npos) break;
    // Script and style content is raw text: it ends at the first "</script" or "</style".
    const std::string closing = "</" + std::string(element);
    const std::size_t close = ifind(html, closing, tag.end);
    const std::size_t content_end = close == std::string_view::npos ? html.size() : close;
    // A `src` attribute excludes a script but not a style. An empty inline element still yields an
    // empty view.
    if (element == "style" || !tag.has_src) out.push_back(html.substr(tag.end, content_end - tag.end));
    // Resumes at the closing tag's "<", which matches no element because "/" follows it. Without a
    // closing tag this is the end of `html`, and the loop stops.
    i = content_end;
  }
  return out;
}

std::vector<std::string> csp_hashes_of_html(std::string_view html) {
  std::vector<std::string> out;
  for (const std::string_view block : inline_code_blocks(html)) {
    const auto digest = sha256(block);
    std::string source = "'sha256-" + base64(digest) + "'";
    // The linear search drops repeats while keeping first-seen order, which a sorted set would
    // lose.
    if (std::find(out.begin(), out.end(), source) == out.end()) out.push_back(std::move(source));
  }
  return out;
}

}  // namespace kova_embed
