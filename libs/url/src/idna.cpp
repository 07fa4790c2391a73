// UTS #46 ToASCII through ICU's UIDNA, with the flags the URL Standard's domain parser asks for.
#include <climits>
#include <memory>
#include <string>

#include <unicode/uidna.h>

#include "host.hpp"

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

}  // namespace

std::optional<std::string> idna_to_ascii(std::string_view domain, bool be_strict) {
  // A UIDNA is immutable once opened and safe to share between threads; open each flavour once.
  static const uidna_ptr lenient = open_uts46(false);
  static const uidna_ptr strict = open_uts46(true);
  const UIDNA* idna = be_strict ? strict.get() : lenient.get();
  if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;

  const auto length = static_cast<std::int32_t>(domain.size());
  // ToASCII output is ASCII and rarely longer than the input plus a few "xn--" prefixes; retry once if not.
  std::string output(domain.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t written = uidna_nameToASCII_UTF8(idna, domain.data(), length, output.data(),
                                                        static_cast<std::int32_t>(output.size()), &info, &status);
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
