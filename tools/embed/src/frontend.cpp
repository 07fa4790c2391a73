// Walking, compressing and hashing the frontend directory.
#include "frontend.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <fstream>
#include <sstream>

#include <brotli/encode.h>

#include "support/process.hpp"
#include "try.hpp"
#include "webshell/detail/assets.hpp"
#include "webshell/detail/generated.hpp"

namespace kova_embed {

namespace {

using support::fail;
namespace fs = std::filesystem;

// Turns a directory tree into a sorted list of compressed entries and, separately, a list of keys
// into a collision-free slot table. load_frontend resolves the root, has walk gather key and path
// pairs, sorts them, then reads, types and compresses one file at a time. The first failure ends
// the run, so a caller gets the complete list or an error. build_perfect_hash stores positions in
// its span, so its table is only meaningful while the keys keep that order.
struct found_file {
  std::string key;
  fs::path path;
};

// True when `inner` is `outer` or lies below it (both canonical).
bool is_within(const fs::path& outer, const fs::path& inner) {
  // Compares whole path components, so "/srv/app2" is not within "/srv/app", which a plain string
  // prefix test would accept.
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// Depth-first walk. `chain` holds the canonical directories being walked, to catch link loops.
support::result<void> walk(const fs::path& root, const fs::path& dir, const std::string& prefix,
                           std::vector<fs::path>& chain, std::vector<found_file>& out) {
  std::error_code ec;
  // A failed open or increment sets ec and ends the loop just as the end of the listing does; the
  // check after the loop tells the two apart.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string key = prefix + "/" + path.filename().string();
    // symlink_status describes the link itself, so its target can be checked against the root
    // before anything is read through it.
    fs::file_status status = it->symlink_status(ec);
    if (ec) return fail(path.string() + ": cannot be read: " + ec.message());
    fs::path real = path;
    if (fs::is_symlink(status)) {
      real = fs::canonical(path, ec);
      if (ec) return fail(path.string() + ": symbolic link that does not resolve: " + ec.message());
      if (!is_within(root, real)) {
        return fail(path.string() + ": symbolic link leads outside the frontend directory (to " +
                    real.string() + ")");
      }
      // From here status describes the target, so a linked file or directory takes the same
      // branches as a plain one.
      status = fs::status(real, ec);
      if (ec) return fail(path.string() + ": cannot be read: " + ec.message());
    }
    if (fs::is_directory(status)) {
      const fs::path canonical = fs::canonical(real, ec);
      if (ec) return fail(path.string() + ": cannot be read: " + ec.message());
      // Only the directories above the current one are in chain, so two sibling links to the same
      // directory are not a loop: its files are listed under both keys.
      if (std::find(chain.begin(), chain.end(), canonical) != chain.end()) {
        return fail(path.string() + ": symbolic link loop (leads back to " + canonical.string() + ")");
      }
      chain.push_back(canonical);
      if (auto ok = walk(root, real, key, chain, out); !ok) return ok;
      // Without this pop, a later link to the finished directory would be reported as a loop. The
      // error return above skips it because the whole walk is then abandoned.
      chain.pop_back();
    } else if (fs::is_regular_file(status)) {
      // The key keeps the link's own name while the path is the resolved target, so a link "/a.js"
      // to "b.js" is listed as "/a.js" with the content of "b.js".
      out.push_back({key, real});
    } else {
      return fail(path.string() + ": neither a regular file nor a directory");
    }
  }
  if (ec) return fail(dir.string() + ": cannot be listed: " + ec.message());
  return {};
}

support::result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path.string() + ": cannot be read: " + support::os_error_text(errno));
  std::ostringstream buffer;
  // An empty file sets the fail bit on buffer, not on in, and so yields an empty string rather
  // than an error.
  buffer << in.rdbuf();
  if (in.bad()) return fail(path.string() + ": cannot be read");
  return std::move(buffer).str();
}

// The answer only picks the encoder mode, so a text type missing here can cost compression but not
// correctness.
bool is_text_type(std::string_view type) {
  return type.starts_with("text/") || type == "application/json" || type == "image/svg+xml" ||
         type == "application/xml" || type == "application/manifest+json";
}

// One Brotli (RFC 7932) stream of `data` at the highest quality; `text` tunes the encoder for UTF-8.
support::result<std::vector<std::uint8_t>> brotli_compress(std::string_view data, bool text) {
  // The bound is 0 only when the input is too large for one stream; keep room for the empty stream.
  const std::size_t bound = BrotliEncoderMaxCompressedSize(data.size());
  if (bound == 0 && !data.empty()) return fail("too large to compress");
  std::vector<std::uint8_t> out(std::max<std::size_t>(bound, 16));
  // In and out parameter: the encoder reads the capacity from it and leaves the number of bytes
  // written, to which the vector is then cut.
  std::size_t size = out.size();
  const BROTLI_BOOL ok = BrotliEncoderCompress(
      BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, data.size(),
      reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data());
  if (!ok) return fail("Brotli compression failed");
  out.resize(size);
  return out;
}

}  // namespace

support::result<std::vector<frontend_file>> load_frontend(const fs::path& dir) {
  std::error_code ec;
  const fs::path root = fs::canonical(dir, ec);
  if (ec || !fs::is_directory(root, ec)) return fail("the directory " + dir.string() + " does not exist");
  std::vector<found_file> found;
  std::vector<fs::path> chain{root};
  if (auto ok = walk(root, root, "", chain, found); !ok) return tl::unexpected(ok.error());
  // Directories add no entry themselves, so a tree of empty directories fails here too.
  if (found.empty()) return fail("the directory " + dir.string() + " holds no file");
  // Directory listing order is unspecified; sorting makes the order depend on the keys alone.
  std::sort(found.begin(), found.end(),
            [](const found_file& a, const found_file& b) { return a.key < b.key; });

  std::vector<frontend_file> files;
  files.reserve(found.size());
  for (const auto& f : found) {
    KOVA_TRY(bytes, read_file(f.path));
    frontend_file file;
    file.key = f.key;
    // Looked up by key, not by resolved path, so a link's own name decides the type.
    file.media_type = std::string(webshell::media_type_for_path(f.key));
    file.size = bytes.size();
    auto compressed = brotli_compress(bytes, is_text_type(file.media_type));
    if (!compressed) return fail(f.path.string() + ": " + compressed.error().message);
    file.brotli = std::move(*compressed);
    files.push_back(std::move(file));
  }
  return files;
}

support::result<perfect_hash> build_perfect_hash(std::span<const std::string> keys) {
  constexpr std::uint32_t k_seeds_per_size = 1u << 16;
  constexpr std::size_t k_max_slots = std::size_t{1} << 24;
  // Three keys give bit_ceil(6) = 8 slots, five give 16; no keys still give 2, both left at -1.
  std::size_t size = std::bit_ceil(std::max<std::size_t>(2, keys.size() * 2));
  perfect_hash hash;
  std::vector<std::uint32_t> slot_of(keys.size());
  // Each try is one pass over the keys; with half the slots free a seed turns up within a few dozen
  // tries for realistic sizes, and a bigger table makes collisions rarer still.
  for (; size <= k_max_slots; size *= 2) {
    // With a power of two the mask acts as a modulo: 8 slots give mask 7, so slots run from 0 to
    // 7.
    const std::uint32_t mask = static_cast<std::uint32_t>(size - 1);
    for (std::uint32_t seed = 0; seed < k_seeds_per_size; ++seed) {
      hash.slots.assign(size, -1);
      bool collided = false;
      for (std::size_t i = 0; i < keys.size() && !collided; ++i) {
        const std::uint32_t slot = webshell::generated::asset_slot(seed, keys[i]) & mask;
        collided = hash.slots[slot] != -1;
        // On a collision this overwrites the earlier entry, which does no harm because the next
        // try refills the table with -1.
        hash.slots[slot] = static_cast<std::int32_t>(i);
      }
      if (!collided) {
        hash.seed = seed;
        return hash;
      }
    }
  }
  // Reached when every seed at every allowed size collides, as two equal keys would force, or when
  // more than 2^23 keys push the starting size past the limit.
  return fail("no perfect hash found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace kova_embed
