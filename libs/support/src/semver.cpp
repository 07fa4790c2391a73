// The semver 2.0.0 grammar, checked part by part.
#include "support/semver.hpp"

#include <limits>

namespace support {

namespace {

using support::fail;

// Plain range comparisons depend on neither the locale nor the signedness of char: a byte of 0x80
// or above simply fails them.
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits, no leading zero unless it is "0", within 64 bits.
support::result<std::uint64_t> parse_number(std::string_view text, const char* what) {
  // Reached by input such as "1..3", where the two dots are adjacent and the minor part between
  // them has no characters.
  if (text.empty()) return fail(std::string("the ") + what + " version is empty");
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!is_digit(c))
      return fail(std::string("the ") + what + " version \"" + std::string(text) + "\" is not a number");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap silently. With value
    // 1844674407370955161, digit 5 gives exactly the 64-bit maximum and passes; digit 6 lowers the
    // limit to 1844674407370955160 and fails.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return fail(std::string("the ") + what + " version \"" + std::string(text) + "\" is too large");
    }
    value = value * 10 + digit;
  }
  // Runs after the loop, so "0x" is reported as not a number and "01" as a leading zero; a lone
  // "0" passes.
  if (text.size() > 1 && text.front() == '0') {
    return fail(std::string("the ") + what + " version \"" + std::string(text) + "\" has a leading zero");
  }
  return value;
}

// Dot-separated identifiers of the pre-release or build part. Numeric pre-release identifiers may
// not have leading zeros (they compare as numbers); build identifiers may.
support::result<void> check_identifiers(std::string_view text, bool pre_release) {
  const char* what = pre_release ? "pre-release" : "build metadata";
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches an empty part as well as a leading, doubled or trailing dot: after "a." `start`
    // equals the size, and substr then yields an empty view.
    if (id.empty()) return fail(std::string("the ") + what + " part has an empty identifier");
    bool numeric = true;
    for (const char c : id) {
      if (!is_identifier_char(c)) {
        return fail(std::string("the ") + what + " identifier \"" + std::string(id) +
                    "\" holds a character other than ASCII letters, digits and \"-\"");
      }
      numeric = numeric && is_digit(c);
    }
    // "rc.01" fails here, while "0" and "01a" pass: the first is a single digit, the second is not
    // numeric.
    if (pre_release && numeric && id.size() > 1 && id.front() == '0') {
      return fail("the numeric pre-release identifier \"" + std::string(id) + "\" has a leading zero");
    }
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

}  // namespace

// Peels the suffixes off from the right and then splits what is left. "1.2.3-rc.1+b-7" gives build
// "b-7", pre-release "rc.1" and core "1.2.3". Suffixes are checked first, so their errors win over
// those in the numbers.
support::result<semantic_version> parse_semver(std::string_view text) {
  semantic_version v;
  std::string_view core = text;
  // "+" starts the build metadata, which may itself hold "-"; so split it off first.
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    // Splits at the first "+"; a second one stays in this text and is refused as an invalid
    // character.
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (auto ok = check_identifiers(v.build, false); !ok) return tl::unexpected(ok.error());
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    // Only the first "-" separates, so "1.0.0-a-b" has the pre-release "a-b".
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (auto ok = check_identifiers(v.pre_release, true); !ok) return tl::unexpected(ok.error());
  }
  const std::size_t first = core.find('.');
  const std::size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos || core.find('.', second + 1) != std::string_view::npos) {
    return fail("expected MAJOR.MINOR.PATCH with three numbers separated by \".\"");
  }
  auto major = parse_number(core.substr(0, first), "major");
  if (!major) return tl::unexpected(major.error());
  auto minor = parse_number(core.substr(first + 1, second - first - 1), "minor");
  if (!minor) return tl::unexpected(minor.error());
  auto patch = parse_number(core.substr(second + 1), "patch");
  if (!patch) return tl::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace support
