// Loading the WPT JSON files and naming their cases.
#include "wpt_support.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace url_test {
namespace {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at text[i] (the backslash), or -1.
int escape_at(std::string_view text, std::size_t i) {
  // The length test comes first because i may lie past the end, as it can in the look-ahead for a
  // low surrogate; nothing is indexed then.
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int value = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    const int digit = hex_digit_value(text[i + k]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::string testdata_path(std::string_view relative) {
  return std::string(KOVA_TESTDATA_DIR) + "/" + std::string(relative);
}

std::string replace_lone_surrogate_escapes(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size());
  std::size_t i = 0;
  while (i < json_text.size()) {
    if (json_text[i] != '\\' || i + 1 >= json_text.size()) {
      out += json_text[i++];
      continue;
    }
    const int unit = escape_at(json_text, i);
    if (unit < 0) {
      // Any other escape ("\\", "\"", ...) is copied whole, so an escaped backslash never starts a "\u".
      out.append(json_text.substr(i, 2));
      i += 2;
      continue;
    }
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high) {
      const int next = escape_at(json_text, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(json_text.substr(i, 12));  // a proper pair
        i += 12;
        continue;
      }
    }
    out.append(high || low ? std::string_view("\\uFFFD") : json_text.substr(i, 6));
    i += 6;
  }
  return out;
}

nlohmann::json load_json(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::ostringstream text;
  text << file.rdbuf();
  if (!file && !file.eof()) throw std::runtime_error("cannot read " + path);
  try {
    return nlohmann::json::parse(replace_lone_surrogate_escapes(text.str()));
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error("bad JSON in " + path + ": " + e.what());
  }
}

std::string case_name(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index);
  name += '_';
  // Starts true because the name already ends in '_': index 3 with "//a b" gives "3_a_b", not
  // "3__a_b".
  bool last_was_separator = true;
  for (const char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (keep) {
      name += c;
      last_was_separator = false;
    } else if (!last_was_separator) {
      name += '_';
      last_was_separator = true;
    }
    if (name.size() >= 48) break;
  }
  while (name.back() == '_') name.pop_back();
  // The index digits stop the trimming loop, so text with no letters or digits yields just the
  // index.
  return name;
}

// A load failure has a null entry, so load_error must be tested before raw() dereferences it.
void PrintTo(const data_case& c, std::ostream* os) {
  *os << (c.load_error.empty() ? c.raw().dump() : c.load_error);
}

}  // namespace url_test
