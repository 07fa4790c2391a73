// Development builds only: console messages on standard error, the same on both backends.
#include "common/core.hpp"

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
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    line += (byte < 0x20 || byte == 0x7f) ? '?' : c;
  }
  line += '\n';
  return line;
}

}  // namespace webshell::detail
#endif
