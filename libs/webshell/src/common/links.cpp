// Where an address that a page asks for goes: into the window, out to the system's opener, or
// nowhere. Shared by every backend, so that both platforms hand out exactly the same addresses.
#include <algorithm>
#include <array>
#include <cctype>

#include "common/core.hpp"

namespace webshell::detail {
namespace {

constexpr std::array<std::string_view, 6> k_kept_fields = {"to",      "cc",   "bcc",
                                                           "subject", "body", "in-reply-to"};

// `text` as a mail client may read it: percent-decoded, and with `lower` in lower case.
std::string decoded(std::string_view text, bool lower) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      c = static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    }
    out += lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
  }
  return out;
}

bool kept_field(std::string_view name) {
  return std::find(k_kept_fields.begin(), k_kept_fields.end(), name) != k_kept_fields.end();
}

// Whether `text` (recipients, or one field) holds, once decoded, what a mail client that splits the
// whole link on '&', '?', ';' or '#' would read as a field of its own that is not kept (attach=...).
bool carries_other_fields(std::string_view text) {
  const std::string d = decoded(text, true);
  for (std::size_t at = d.find_first_of("&?;#"); at != std::string::npos;
       at = d.find_first_of("&?;#", at + 1)) {
    const std::string_view rest = std::string_view(d).substr(at + 1);
    const std::string_view piece = rest.substr(0, rest.find_first_of("&?;#"));
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = piece.substr(0, equals);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!kept_field(name)) return true;
  }
  return false;
}

// A mail link keeps only the recipients and the fields a message is written with, and no fragment.
// Other fields, such as attach and attachment, which several mail clients honour, would let a page
// attach the user's files; so would a fragment, recipients or a field's value that a client which
// splits the whole text on '&' reads as such a field (mailto:x?subject=s#&attach=/etc/passwd).
void keep_mail_fields(url::url& mail) {
  mail.set_fragment_record(std::nullopt);
  if (carries_other_fields(mail.path())) mail.set_opaque_path_record("");
  const auto query = mail.query();
  if (!query) return;
  std::string kept;
  std::string_view rest = *query;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view field = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (!kept_field(decoded(field.substr(0, field.find('=')), true)) || carries_other_fields(field)) continue;
    if (!kept.empty()) kept += '&';
    kept.append(field);
  }
  mail.set_query_record(kept.empty() ? std::nullopt : std::optional<std::string>(kept));
}

}  // namespace

link_route route_link(std::string_view target, bool new_window) {
  auto parsed = url::parse(target);
  if (!parsed) return {link_route::kind::refused, {}};
  const std::string_view scheme = parsed->scheme();
  // Web addresses open in the user's browser when the page wants a window of their own (the shell
  // has only one), and mail and telephone addresses in the system's handler for them, always.
  // Only the serialized form leaves the shell, as one argument.
  const bool web = scheme == "http" || scheme == "https";
  if (scheme == "mailto") keep_mail_fields(*parsed);
  if ((web && new_window) || scheme == "mailto" || scheme == "tel") {
    return {link_route::kind::outside, parsed->href()};
  }
  // What the web view itself shows stays in the window; a second window is never opened.
  const bool shown = web || scheme == "about" || scheme == "data" || scheme == "blob" || scheme == "file" ||
                     scheme == k_asset_scheme;
  if (shown && !new_window) return {link_route::kind::window, {}};
  // Any other scheme would only replace the application with the engine's "cannot show" page, or
  // hand a local file or another program's scheme to the desktop: refused, the document stays.
  return {link_route::kind::refused, {}};
}

}  // namespace webshell::detail
