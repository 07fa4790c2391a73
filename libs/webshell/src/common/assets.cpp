// The asset table's operations over the generated data: perfect-hash lookup and Brotli decompression
// into a fresh buffer on every get.
#include "webshell/detail/assets.hpp"

#include <algorithm>

#include <brotli/decode.h>

#include "support/handle.hpp"

namespace webshell {

namespace {

using decoder_ptr = support::handle<BrotliDecoderState, BrotliDecoderDestroyInstance>;

// One whole Brotli stream, and nothing after it, or nothing at all.
std::optional<std::string> decompress(std::span<const std::uint8_t> stored) {
  decoder_ptr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string out;
  // Text assets shrink to a quarter or less; start there and let the buffer grow as needed.
  out.resize(std::max<std::size_t>(stored.size() * 4, 256));
  std::size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  std::size_t written = 0;
  while (true) {
    std::size_t available_out = out.size() - written;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean the entry is not what the build step wrote.
      if (available_in != 0) return std::nullopt;
      out.resize(written);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    // NEEDS_MORE_INPUT with all input given is a cut-off stream; ERROR is a corrupt one.
    return std::nullopt;
  }
}

}  // namespace

const generated::asset* asset_table::find(std::string_view key) const {
  const std::span<const std::int32_t> slots = m_table->slots;
  if (slots.empty()) return nullptr;
  // Stored keys carry the leading "/". Hash the key in that form, with the generator's own function;
  // only a key given without it needs a copy.
  std::string with_slash;
  if (!key.starts_with('/')) {
    with_slash.reserve(key.size() + 1);
    with_slash += '/';
    with_slash += key;
    key = with_slash;
  }
  const std::uint32_t slot =
      generated::asset_slot(m_table->seed, key) & static_cast<std::uint32_t>(slots.size() - 1);
  const std::int32_t index = slots[slot];
  if (index < 0 || static_cast<std::size_t>(index) >= m_table->entries.size()) return nullptr;
  const generated::asset& entry = m_table->entries[static_cast<std::size_t>(index)];
  // The slot only says where the key would be; the key itself decides.
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::string> asset_table::get(std::string_view key) const {
  const generated::asset* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return decompress(entry->brotli);
}

std::optional<std::string_view> asset_table::media_type(std::string_view key) const {
  const generated::asset* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return entry->media_type;
}

}  // namespace webshell
