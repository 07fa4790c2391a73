// The asset table's lookups on tables built here: keys with and without the leading "/", exact
// byte-for-byte matching through the perfect hash, fresh copies, entries that do not decompress,
// and the media types by extension.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "webshell/detail/assets.hpp"

namespace {

namespace gen = webshell::generated;

// A test name from a key: its index, then its letters and digits.
std::string readable(std::size_t index, std::string_view text) {
  // The index keeps names distinct when different keys reduce to the same letters: "/index.html "
  // at 8 and "/index.html/" at 10 become "8__index_html_" and "10__index_html_". GoogleTest
  // refuses duplicate names within a suite.
  std::string name = std::to_string(index) + "_";
  for (const char c : text) {
    // Spelled-out ranges don't depend on the locale and turn every byte outside ASCII into an
    // underscore.
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  return name;
}

std::vector<std::uint8_t> compress(std::string_view body) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(body.size()) + 16);
  // Goes in as the room available and comes back as the number of bytes written.
  std::size_t size = out.size();
  const BROTLI_BOOL ok =
      BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                            reinterpret_cast<const std::uint8_t*>(body.data()), &size, out.data());
  EXPECT_TRUE(ok);
  // Unused room has to go: it would otherwise count as bytes after the end of the stream, which
  // the lookup refuses.
  out.resize(size);
  return out;
}

// Owns the bytes and arrays behind a generated::asset_table, as the generated source does statically.
class built_table : public testing::Test {
 protected:
  // Replaces the whole table. Entries are made only after the last push_back, because a growing
  // vector relocates its strings and would leave earlier views of them dangling. Keys must be
  // distinct: a repeated key collides with itself under every seed, so the search in refresh()
  // would never settle.
  void build(const std::vector<std::pair<std::string, std::string>>& files) {
    m_keys.clear();
    m_bodies.clear();
    m_stored.clear();
    for (const auto& [key, body] : files) {
      m_keys.push_back(key);
      m_bodies.push_back(body);
      m_stored.push_back(compress(body));
    }
    refresh();
  }
  // Rebuilds the entries over the current keys and stored bytes, and finds a seed under which every
  // key has its own slot, growing the table when no seed turns up, as the build step does.
  void refresh() {
    m_entries.clear();
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
      // Entry i, key i and stored bytes i belong together; the slots below hold this same index.
      m_entries.push_back({m_keys[i], webshell::media_type_for_path(m_keys[i]), m_stored[i]});
    }
    // The size stays a power of two so that `size - 1` works as a bit mask. One key starts with 2
    // slots; 303 keys ask for 606 and start with 1024.
    for (std::size_t size = std::bit_ceil(std::max<std::size_t>(2, m_keys.size() * 2));; size *= 2) {
      for (std::uint32_t seed = 0; seed < 1024; ++seed) {
        // Each seed starts from an empty array, -1 meaning free, so nothing placed under a failed
        // seed remains.
        m_slots.assign(size, -1);
        bool collided = false;
        for (std::size_t i = 0; i < m_keys.size() && !collided; ++i) {
          const std::uint32_t slot = gen::asset_slot(seed, m_keys[i]) & static_cast<std::uint32_t>(size - 1);
          // Read before the slot is overwritten. The overwrite after a collision does no harm,
          // since that array is discarded.
          collided = m_slots[slot] != -1;
          m_slots[slot] = static_cast<std::int32_t>(i);
        }
        if (!collided) {
          // Refers to the fixture's own arrays, so the table is good only until they change; call
          // refresh() after changing keys or stored bytes.
          m_table = gen::asset_table{m_entries, m_slots, seed};
          return;
        }
      }
    }
  }

  std::vector<std::string> m_keys;
  // Uncompressed originals, which lookups are compared with.
  std::vector<std::string> m_bodies;
  std::vector<std::vector<std::uint8_t>> m_stored;
  std::vector<gen::asset> m_entries;
  // For each hash slot, the index of its entry or -1.
  std::vector<std::int32_t> m_slots;
  gen::asset_table m_table;
};

// Contains a three-byte UTF-8 character, so a body altered on its way through compression or
// lookup shows up in the comparison.
constexpr std::string_view k_page = "<!DOCTYPE html>\n<title>x</title>\n<p>page\xE2\x80\xA6</p>\n";

struct key_case {
  std::string_view key;
  bool found;
  // GoogleTest finds this by argument-dependent lookup. The byte count reveals what the printed
  // text hides, such as a trailing NUL.
  friend void PrintTo(const key_case& c, std::ostream* os) {
    *os << "key \"" << c.key << "\" (" << c.key.size() << " bytes), " << (c.found ? "found" : "not found");
  }
};

class one_page_keys : public built_table, public testing::WithParamInterface<key_case> {};

TEST_P(one_page_keys, match_exactly_with_or_without_the_leading_slash) {
  const key_case& c = GetParam();
  build({{"/index.html", std::string(k_page)}});
  const webshell::asset_table assets(m_table);
  // An exact-size heap copy of the key, so a read past its end shows under the sanitizers.
  const std::vector<char> storage(c.key.begin(), c.key.end());
  // Built from pointer and length, so an embedded NUL stays part of the key and no terminator
  // follows it.
  const std::string_view key(storage.data(), storage.size());
  const auto body = assets.get(key);
  const auto type = assets.media_type(key);
  EXPECT_EQ(body.has_value(), c.found) << "key \"" << c.key << "\"";
  EXPECT_EQ(type.has_value(), c.found) << "key \"" << c.key << "\"";
  if (c.found) {
    EXPECT_EQ(*body, k_page);
    EXPECT_EQ(*type, "text/html");
  }
}

// One missing leading slash is tolerated, but a doubled one, another letter case or a trailing
// character is not. The last key needs its explicit length of 12: taken from the literal alone it
// would end at the NUL and equal the key that is found.
INSTANTIATE_TEST_SUITE_P(keys, one_page_keys,
                         testing::Values(key_case{"/index.html", true}, key_case{"index.html", true},
                                         key_case{"/INDEX.HTML", false}, key_case{"INDEX.HTML", false},
                                         key_case{"/Index.html", false}, key_case{"", false},
                                         key_case{"/", false}, key_case{"//index.html", false},
                                         key_case{"/index.html ", false}, key_case{"/index.htm", false},
                                         key_case{"/index.html/", false}, key_case{"./index.html", false},
                                         key_case{std::string_view("/index.html\0", 12), false}),
                         [](const testing::TestParamInfo<key_case>& p) {
                           return readable(p.index, p.param.key);
                         });

TEST_F(built_table, every_get_returns_a_fresh_copy) {
  build({{"/index.html", std::string(k_page)}});
  const webshell::asset_table assets(m_table);
  auto first = assets.get("/index.html");
  const auto second = assets.get("/index.html");
  ASSERT_TRUE(first && second);
  // Equal addresses would mean both results share one buffer.
  EXPECT_NE(first->data(), second->data());
  (*first)[0] = 'X';  // the caller owns its copy; the next get is unaffected
  EXPECT_EQ(assets.get("index.html"), k_page);
}

TEST_F(built_table, finds_every_key_of_a_large_table_and_nothing_near_it) {
  std::vector<std::pair<std::string, std::string>> files;
  // Keys that differ only in a few digits make a table crowded enough for the seed search to
  // matter.
  for (int i = 0; i < 300; ++i) {
    files.emplace_back("/assets/" + std::to_string(i) + "/chunk.js",
                       "export const n = " + std::to_string(i) + ";\n");
  }
  // Two keys that differ only in case must both be stored and stay apart; "/README.md", looked up
  // at the end, matches neither.
  files.emplace_back("/Readme.md", "upper");
  files.emplace_back("/readme.md", "lower");
  files.emplace_back("/caf\xC3\xA9.html", "<p>caf\xC3\xA9</p>");
  build(files);
  const webshell::asset_table assets(m_table);
  for (std::size_t i = 0; i < m_keys.size(); ++i) {
    EXPECT_EQ(assets.get(m_keys[i]), m_bodies[i]) << m_keys[i];
    // Converting to a view first makes substr(1) drop the slash without copying.
    EXPECT_EQ(assets.get(std::string_view(m_keys[i]).substr(1)), m_bodies[i])
        << m_keys[i] << " without \"/\"";
    // A near miss can hash to an occupied slot, so finding a slot is not enough: the key stored
    // there must be compared as well.
    EXPECT_FALSE(assets.get(m_keys[i] + "x")) << m_keys[i] << "x";
    EXPECT_FALSE(assets.get("/" + m_keys[i])) << "/" << m_keys[i];
  }
  EXPECT_EQ(assets.media_type("/caf\xC3\xA9.html"), "text/html");
  EXPECT_EQ(assets.media_type("assets/7/chunk.js"), "text/javascript");
  EXPECT_FALSE(assets.get("/README.md"));
}

TEST_F(built_table, a_stored_entry_that_does_not_decompress_yields_nothing) {
  build({{"/good.html", "good"}, {"/bad.html", std::string(500, 'b')}});
  // A copy, because the loop overwrites m_stored[1] and the last step needs the original back.
  const std::vector<std::uint8_t> valid = m_stored[1];
  struct corruption {
    std::string_view name;
    std::vector<std::uint8_t> stored;
  };
  // Two of the cases sit right at the edge: one byte short of a complete stream, and a complete
  // stream with one byte too many.
  const corruption cases[] = {
      {"empty", {}},
      {"garbage", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"cut short", std::vector<std::uint8_t>(valid.begin(), valid.end() - 1)},
      {"trailing byte",
       [&] {
         auto v = valid;
         v.push_back(0);
         return v;
       }()},
  };
  for (const corruption& c : cases) {
    m_stored[1] = c.stored;
    // Assigning new bytes may release the buffer the old entry referred to, so the entries are
    // rebuilt before each lookup.
    refresh();
    const webshell::asset_table assets(m_table);
    EXPECT_FALSE(assets.get("/bad.html")) << c.name;
    EXPECT_EQ(assets.media_type("/bad.html"), "text/html") << c.name << ": the entry itself is there";
    // The intact neighbour still decompresses, so the damage stays confined to its own entry.
    EXPECT_EQ(assets.get("/good.html"), "good") << c.name;
  }
  // With the original bytes back the same key succeeds, which ties the failures above to the
  // stored bytes.
  m_stored[1] = valid;
  refresh();
  EXPECT_EQ(webshell::asset_table(m_table).get("/bad.html"), m_bodies[1]);
}

TEST_F(built_table, a_slot_pointing_past_the_entries_yields_nothing) {
  build({{"/a.html", "a"}});
  // The only valid index is 0. Every slot is overwritten so that the lookup meets 7 whichever one
  // the hash selects; refresh() would undo this.
  for (auto& slot : m_slots) slot = 7;
  EXPECT_FALSE(webshell::asset_table(m_table).get("/a.html"));
  // With no slots at all, `size - 1` is no usable mask, so the lookup has to give up before
  // indexing.
  m_table.slots = {};
  EXPECT_FALSE(webshell::asset_table(m_table).get("/a.html"));
}

TEST(media_types, follow_the_last_extension_in_any_case) {
  // Only the last dot of the last path component counts: "/x.tar.gz" is judged by "gz" and
  // "/dir.html/file" has no extension. A name that merely begins with its dot, such as "/.html",
  // has none either. Whatever is unknown gets the generic binary type.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},
      {"/INDEX.HTML", "text/html"},
      {"/a/b.js", "text/javascript"},
      {"/m.mjs", "text/javascript"},
      {"/s.css", "text/css"},
      {"/d.json", "application/json"},
      {"/i.svg", "image/svg+xml"},
      {"/i.png", "image/png"},
      {"/f.ico", "image/vnd.microsoft.icon"},
      {"/f.woff2", "font/woff2"},
      {"/m.wasm", "application/wasm"},
      {"/x.tar.gz", "application/octet-stream"},
      {"/dir.html/file", "application/octet-stream"},
      {"/.html", "application/octet-stream"},
      {"/noext", "application/octet-stream"},
      {"/trailing.", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"/x.htmlx", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(webshell::media_type_for_path(path), type) << path;
  static_assert(webshell::media_type_for_path("a.css") == "text/css", "usable at compile time");
}

}  // namespace
