// Fuzz target: the file name offered for a download, from whatever the page or the server suggested.
// Nothing may crash, and the result is always one safe name: UTF-8, not empty, at most 255 bytes, no
// path separator or control character, not hidden, not "." or "..".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/downloads.hpp"
#include "support/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view suggested(reinterpret_cast<const char*>(data), size);
  const std::string name = webshell::detail::safe_download_name(suggested);
  bool safe = !name.empty() && name.size() <= 255 && support::utf8::is_valid(name) && name.front() != '.';
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    safe = safe && c != '/' && c != '\\' && u >= 0x20 && u != 0x7f;
  }
  if (!safe) std::abort();
  return 0;
}
