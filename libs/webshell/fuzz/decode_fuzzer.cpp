// Fuzz target: decoding page messages never crashes, and whatever decodes re-encodes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bridge.hpp"
#include "common/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto m = webshell::bridge::decode(text);
  if (m) {
    (void)webshell::to_script_json(m->args);
    (void)webshell::bridge::not_allowed_text(m->command);
  }
  return 0;
}
