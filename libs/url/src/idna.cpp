// UTS #46 ToASCII through ICU's UIDNA, with the flags the URL Standard's domain parser asks for, and the
// mapping-table changes that are newer than the data in the ICU we build against.
#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <string>

#include <unicode/uidna.h>

#include "host.hpp"
#include "support/utf8.hpp"

namespace url::detail {
namespace {

struct uidna_closer {
  void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};
using uidna_ptr = std::unique_ptr<UIDNA, uidna_closer>;

// Non-transitional processing, CheckBidi and CheckJoiners always; strict mode adds UseSTD3ASCIIRules.
// CONTEXTO is not asked for: UTS #46 has no such check.
uidna_ptr open_uts46(bool be_strict) {
  std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE;
  if (be_strict) options |= UIDNA_USE_STD3_RULES;
  UErrorCode status = U_ZERO_ERROR;
  uidna_ptr idna(uidna_openUTS46(options, &status));
  if (U_FAILURE(status)) return nullptr;
  return idna;
}

// ICU always reports hyphen and DNS length problems; they are errors only when CheckHyphens and
// VerifyDnsLength are on, i.e. in strict mode. An empty label is part of the DNS length rule.
constexpr std::uint32_t k_hyphen_errors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
constexpr std::uint32_t k_dns_length_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// UTS #46 mapping-table entries that changed after the Unicode version of ICU 72's data (Unicode 15.1
// and 16.0 made these code points mapped or ignored; ICU 72 still disallows them). Browsers and the
// conformance data use the newer table, so these are applied before ICU sees the domain. Mapping first is
// exactly what UTS #46 step 1 does, and every replacement is a code point ICU already treats as valid. Sorted
// by code point.
struct table_update {
  char32_t from;
  char32_t to;  // 0: ignored (removed)
};
constexpr std::array k_table_updates{
    table_update{0x04C0, 0x04CF},  // CYRILLIC LETTER PALOCHKA -> its small letter
    table_update{0x115F, 0},       // HANGUL CHOSEONG FILLER
    table_update{0x1160, 0},       // HANGUL JUNGSEONG FILLER
    table_update{0x17B4, 0},       // KHMER VOWEL INHERENT AQ
    table_update{0x17B5, 0},       // KHMER VOWEL INHERENT AA
    table_update{0x180E, 0},       // MONGOLIAN VOWEL SEPARATOR
    table_update{0x1E9E, 0x00DF},  // LATIN CAPITAL LETTER SHARP S -> sharp s (was "ss")
    table_update{0x206A, 0},       // the deprecated format characters U+206A..U+206F
    table_update{0x206B, 0},
    table_update{0x206C, 0},
    table_update{0x206D, 0},
    table_update{0x206E, 0},
    table_update{0x206F, 0},
    table_update{0x2132, 0x214E},  // TURNED CAPITAL F -> its small letter
    table_update{0x2183, 0x2184},  // ROMAN NUMERAL REVERSED ONE HUNDRED -> LATIN SMALL LETTER REVERSED C
    table_update{0x3164, 0},       // HANGUL FILLER
    table_update{0xFFA0, 0},       // HALFWIDTH HANGUL FILLER
    table_update{0x1D173, 0},      // the musical symbol format controls U+1D173..U+1D17A
    table_update{0x1D174, 0},
    table_update{0x1D175, 0},
    table_update{0x1D176, 0},
    table_update{0x1D177, 0},
    table_update{0x1D178, 0},
    table_update{0x1D179, 0},
    table_update{0x1D17A, 0},
    table_update{0x2F868, 0x36FC},  // CJK compatibility ideographs whose mapping was corrected
    table_update{0x2F874, 0x5F53},
    table_update{0x2F91F, 0x243AB},
    table_update{0x2F95F, 0x7AEE},
    table_update{0x2F9BF, 0x45D7},
};

// Georgian capital letters (Asomtavruli) map to their Nuskhuri small letters.
constexpr std::optional<char32_t> updated_mapping(char32_t cp) {
  if (cp >= 0x10A0 && cp <= 0x10C5) return cp + (0x2D00 - 0x10A0);
  if (cp == 0x10C7) return char32_t{0x2D27};
  if (cp == 0x10CD) return char32_t{0x2D2D};
  const auto* entry = std::lower_bound(k_table_updates.begin(), k_table_updates.end(), cp,
                                       [](const table_update& u, char32_t value) { return u.from < value; });
  if (entry != k_table_updates.end() && entry->from == cp) return entry->to;
  return std::nullopt;
}

// Applies the table updates to valid UTF-8; nullopt when nothing changes (the usual case).
std::optional<std::string> apply_table_updates(std::string_view domain) {
  std::optional<std::string> out;
  std::size_t i = 0;
  while (i < domain.size()) {
    const auto [cp, length] = support::utf8::decode_at(domain, i);
    const auto mapped = updated_mapping(cp);
    if (mapped && !out) out.emplace(domain.substr(0, i));
    if (out) {
      if (!mapped) {
        out->append(domain.substr(i, length));
      } else if (*mapped != 0) {
        support::utf8::append(*out, *mapped);
      }
    }
    i += length;
  }
  return out;
}

}  // namespace

std::optional<std::string> idna_to_ascii(std::string_view domain, bool be_strict) {
  // A UIDNA is immutable once opened and safe to share between threads; open each flavour once.
  static const uidna_ptr lenient = open_uts46(false);
  static const uidna_ptr strict = open_uts46(true);
  const UIDNA* idna = be_strict ? strict.get() : lenient.get();
  if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  const std::optional<std::string> updated = apply_table_updates(domain);
  if (updated) domain = *updated;

  const auto length = static_cast<std::int32_t>(domain.size());
  // ToASCII output is ASCII and rarely longer than the input plus a few "xn--" prefixes; retry once if not.
  std::string output(domain.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t written = uidna_nameToASCII_UTF8(
        idna, domain.data(), length, output.data(), static_cast<std::int32_t>(output.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      output.assign(static_cast<std::size_t>(written), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    std::uint32_t errors = info.errors;
    if (!be_strict) errors &= ~(k_hyphen_errors | k_dns_length_errors);
    if (errors != 0) return std::nullopt;
    output.resize(static_cast<std::size_t>(written));
    return output;
  }
  return std::nullopt;
}

}  // namespace url::detail
