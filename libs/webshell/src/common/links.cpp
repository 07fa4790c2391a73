// Where an address that a page asks for goes: into the window, out to the system's opener, or
// nowhere. Shared by every backend, so that both platforms hand out exactly the same addresses.
#include <algorithm>
#include <array>
#include <cctype>

#include "common/core.hpp"

namespace webshell::detail {
namespace {

// A header field name of a mail link, as a mail client reads it: percent-decoded, case ignored.
std::string field_name(std::string_view field) {
  std::string name;
  for (std::size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (c == '%' && i + 2 < field.size() && std::isxdigit(static_cast<unsigned char>(field[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(field[i + 2]))) {
      c = static_cast<char>(std::stoi(std::string(field.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    }
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// A mail link keeps only the fields a message is written with. Others, such as attach and
// attachment, which several mail clients honour, would let a page attach the user's files.
void keep_mail_fields(url::url& mail) {
  static constexpr std::array<std::string_view, 6> k_kept = {"to",      "cc",   "bcc",
                                                             "subject", "body", "in-reply-to"};
  const auto query = mail.query();
  if (!query) return;
  std::string kept;
  std::string_view rest = *query;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view field = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::string name = field_name(field.substr(0, field.find('=')));
    if (std::find(k_kept.begin(), k_kept.end(), name) == k_kept.end()) continue;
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
