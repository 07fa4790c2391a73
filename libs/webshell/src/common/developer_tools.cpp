// Development builds only: console messages on standard error, the same on both backends.
#include "common/core.hpp"
#include "support/utf8.hpp"

#ifdef WEBSHELL_DEVELOPER_TOOLS
namespace webshell {
extern const std::string_view k_console_script;  // js/console.js, embedded by the build
}

namespace webshell::detail {

std::string console_script() {
  std::string source(k_console_script);
  const std::string_view placeholder = "__WEBSHELL_CONSOLE_CHANNEL__";
  source.replace(source.find(placeholder), placeholder.size(), k_console_channel);
  return source;
}

std::string console_line(std::string_view text) {
  std::string line = "[console] ";
  line.reserve(line.size() + text.size() + 1);
  // C0 and C1 controls and DEL (a terminal reads U+009B as the start of an escape sequence, as it
  // does ESC [), and bytes that are not UTF-8, are each shown as "?".
  for (std::size_t i = 0; i < text.size();) {
    const auto [code, n] = support::utf8::decode_checked(text, i);
    const bool control = code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f);
    if (control || code == support::utf8::k_ill_formed) {
      line += '?';
    } else {
      line.append(text.substr(i, n));
    }
    i += n;
  }
  line += '\n';
  return line;
}

}  // namespace webshell::detail
#endif
