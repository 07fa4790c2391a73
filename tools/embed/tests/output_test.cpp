// What the build step gathers and writes: the frontend walk, the perfect hash, icon checks, and the
// C++ literal forms of the generated source.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include <png.h>

#include "emit.hpp"
#include "frontend.hpp"
#include "icon.hpp"
#include "webshell/detail/generated.hpp"

namespace kova_embed {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the temporary directory, removed with everything in it afterwards.
class temp_dir_fixture : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kova-embed-test-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer, and the final name is known only after the call. A fatal failure here skips the test
    // body.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of the teardown. remove_all
    // deletes symbolic links themselves and does not follow them, so the loops and outward links
    // made by the tests do no harm. If SetUp failed, m_dir is empty and nothing is removed.
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  void write(const fs::path& relative, std::string_view bytes) const {
    fs::create_directories((m_dir / relative).parent_path());
    // Binary mode keeps the bytes as given. The temporary stream is closed at the end of the
    // statement, so the file is complete before the caller goes on.
    std::ofstream(m_dir / relative, std::ios::binary) << bytes;
  }
  fs::path m_dir;
};

using frontend_walk = temp_dir_fixture;

// Byte order puts "." before letters and upper case before lower case, so "/assets/Z.css" precedes
// "/assets/app.js". The files are written in a different order on purpose of the comparison, and a
// hidden directory and a name without an extension are included.
TEST_F(frontend_walk, keys_every_file_below_the_directory_in_byte_order) {
  write("ui/index.html", "<p>x</p>");
  write("ui/assets/app.js", "a()");
  write("ui/assets/Z.css", "p{}");
  write("ui/.well-known/x.json", "{}");
  write("ui/no-extension", "");
  const auto files = load_frontend(m_dir / "ui");
  ASSERT_TRUE(files) << files.error().message;
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& f : *files) seen.emplace_back(f.key, f.media_type);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"/.well-known/x.json", "application/json"},
                      {"/assets/Z.css", "text/css"},
                      {"/assets/app.js", "text/javascript"},
                      {"/index.html", "text/html"},
                      {"/no-extension", "application/octet-stream"},
                  }));
  // Entry 3 is "/index.html", whose text "<p>x</p>" has 8 bytes; entry 4 is the empty file.
  EXPECT_EQ(files->at(3).size, 8u);
  EXPECT_FALSE(files->at(4).brotli.empty()) << "even an empty file is one Brotli stream";
}

TEST_F(frontend_walk, follows_links_inside_and_refuses_links_outside) {
  write("ui/index.html", "x");
  write("ui/real/a.txt", "a");
  write("secret.txt", "s");
  // A relative target is resolved from the directory of the link, so "real" means ui/real. The
  // file is then listed under both paths, once as "/alias/a.txt" and once as "/real/a.txt".
  fs::create_symlink("real", m_dir / "ui" / "alias");
  auto inside = load_frontend(m_dir / "ui");
  ASSERT_TRUE(inside) << inside.error().message;
  std::set<std::string> keys;
  for (const auto& f : *inside) keys.insert(f.key);
  EXPECT_EQ(keys, (std::set<std::string>{"/alias/a.txt", "/index.html", "/real/a.txt"}));

  // Added only after the first walk, because one link that leads outside makes the whole load
  // fail.
  fs::create_symlink("../secret.txt", m_dir / "ui" / "leak.txt");
  const auto outside = load_frontend(m_dir / "ui");
  ASSERT_FALSE(outside);
  EXPECT_NE(outside.error().message.find("leak.txt: symbolic link leads outside the frontend directory"),
            std::string::npos)
      << outside.error().message;
}

TEST_F(frontend_walk, refuses_link_loops_missing_and_empty_directories) {
  write("ui/index.html", "x");
  fs::create_directories(m_dir / "ui" / "sub");
  // "up" points from ui/sub back to ui. The target lies inside the frontend directory, so the
  // check for outside links does not catch it, and without loop detection the walk would never
  // end.
  fs::create_directory_symlink("..", m_dir / "ui" / "sub" / "up");
  const auto loop = load_frontend(m_dir / "ui");
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().message.find("symbolic link loop"), std::string::npos) << loop.error().message;

  const auto missing = load_frontend(m_dir / "nowhere");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("does not exist"), std::string::npos) << missing.error().message;

  fs::create_directories(m_dir / "empty");
  const auto empty = load_frontend(m_dir / "empty");
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().message.find("holds no file"), std::string::npos) << empty.error().message;
}

TEST(perfect_hash, gives_every_key_its_own_slot) {
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{37}, std::size_t{500}}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i)
      keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
    const auto hash = build_perfect_hash(keys);
    ASSERT_TRUE(hash) << hash.error().message;
    const std::size_t size = hash->slots.size();
    // At least twice as many slots as keys, and never fewer than two: 37 keys need 74, so the next
    // power of two is 128, and 500 keys need 1024.
    EXPECT_GE(size, std::max<std::size_t>(2, 2 * count));
    EXPECT_EQ(size & (size - 1), 0u) << "not a power of two: " << size;
    std::set<std::int32_t> used;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // With a power-of-two size the mask keeps the low bits and always yields a valid index. The
      // seed and the mask must be applied exactly like this, or the slot found is not the one the
      // table was built for.
      const auto slot = webshell::generated::asset_slot(hash->seed, keys[i]) & (size - 1);
      EXPECT_EQ(hash->slots[slot], static_cast<std::int32_t>(i)) << keys[i];
      used.insert(hash->slots[slot]);
    }
    // Together with the count of -1 entries below, this shows that each key index is stored once
    // and every other slot is marked empty. With no keys, all slots are -1.
    EXPECT_EQ(used.size(), count);
    EXPECT_EQ(static_cast<std::size_t>(std::count(hash->slots.begin(), hash->slots.end(), -1)), size - count);
  }
}

using icon_files = temp_dir_fixture;

TEST_F(icon_files, decodes_the_small_icon_to_rgba) {
  const auto icon = decode_png_rgba(KOVA_ICON_32);
  ASSERT_TRUE(icon) << icon.error().message;
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  // 32 x 32 pixels at four bytes each make 4096.
  EXPECT_EQ(icon->rgba.size(), 4096u);
}

// Writes an opaque black PNG of `width` x `height` pixels.
void write_png(const fs::path& file, std::uint32_t width, std::uint32_t height) {
  png_image image;
  // libpng's simplified interface requires the structure to be zeroed, and the version set, before
  // use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE computes the byte count from width, height and format, so those must be set
  // first.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image), 0);
  // Every fourth byte, starting at index 3, is the alpha of a pixel; 255 makes it opaque.
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  // A row stride of 0 means tightly packed rows, and RGBA needs no colour map. ASSERT returns from
  // this helper only, so the calling test carries on after a failure.
  ASSERT_NE(png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr), 0) << image.message;
}

// The limit itself is accepted. Each refused image exceeds it on one side only, so width and
// height are both shown to be checked, and the other side of one pixel keeps the files small.
TEST_F(icon_files, the_default_icon_is_at_most_1024_pixels_a_side) {
  write_png(m_dir / "largest.png", k_max_icon_side, 1);
  write_png(m_dir / "wide.png", k_max_icon_side + 1, 1);
  write_png(m_dir / "tall.png", 1, k_max_icon_side + 1);
  const auto largest = decode_png_rgba(m_dir / "largest.png");
  ASSERT_TRUE(largest) << largest.error().message;
  EXPECT_EQ(largest->rgba.size(), std::size_t{k_max_icon_side} * 4);
  for (const char* name : {"wide.png", "tall.png"}) {
    const auto refused = decode_png_rgba(m_dir / name);
    ASSERT_FALSE(refused) << name;
    EXPECT_NE(refused.error().message.find("at most 1024 per side"), std::string::npos)
        << name << ": " << refused.error().message;
  }
}

TEST_F(icon_files, checks_each_file_by_its_kind) {
  EXPECT_TRUE(check_icon_file(KOVA_ICON_32));
  EXPECT_TRUE(check_icon_file(KOVA_ICON_ICNS));
  write("fake.png", "GIF89a");
  // The explicit lengths keep the NUL bytes, at which a plain C string would end. An ICNS file
  // starts with "icns" and its total length as a big-endian number: here 0x20 claims 32 bytes, but
  // the file has 8.
  write("short.icns", std::string("icns\0\0\0\x20", 8));
  // The length of 8 is correct but covers the header alone, so no icon follows.
  write("empty.icns", std::string("icns\0\0\0\x08", 8));
  // The total of 16 matches, but the element claims 0x40, or 64 bytes, where only 8 remain after
  // the header.
  write("bad-element.icns", std::string("icns\0\0\0\x10ic07\0\0\0\x40", 16));
  write("other.ico", "anything");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"fake.png", "not a readable PNG file"}, {"short.icns", "length field does not match"},
      {"empty.icns", "holds no icon"},         {"bad-element.icns", "element length out of range"},
      {"missing.png", "does not exist"},
  };
  for (const auto& [name, fault] : cases) {
    const auto checked = check_icon_file(m_dir / name);
    ASSERT_FALSE(checked) << name;
    EXPECT_NE(checked.error().message.find(fault), std::string::npos)
        << name << ": " << checked.error().message;
  }
  EXPECT_TRUE(check_icon_file(m_dir / "other.ico")) << "other kinds only need to exist";
}

TEST(emit, string_literals_escape_every_byte_that_could_change_meaning) {
  // Escapes have three octal digits because such an escape ends after the third, while a
  // hexadecimal one would swallow any hex digits that follow. The NUL case is written as two
  // literals for the same reason: "\07" would be a single character.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain /index.html", "\"plain /index.html\""},
      {"quote \" and \\", "\"quote \\042 and \\134\""},
      {std::string_view("nul\0"
                        "7",
                        5),
       "\"nul\\0007\""},  // a digit after the escape stays a digit
      {"line\nbreak", "\"line\\012break\""},
      {"\xE2\x80\xA6", "\"\\342\\200\\246\""},
      {"*/ ?", "\"*/ ?\""},
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(cpp_string_literal(text), literal);
}

// A namespace is one or more identifiers joined by "::". "a::" is refused because its last part is
// empty, and an empty string is no identifier.
TEST(emit, names_must_be_cpp_identifiers) {
  EXPECT_TRUE(is_cpp_identifier("k_generated_app"));
  EXPECT_FALSE(is_cpp_identifier("1x"));
  EXPECT_FALSE(is_cpp_identifier("a-b"));
  EXPECT_FALSE(is_cpp_identifier(""));
  EXPECT_TRUE(is_cpp_namespace("kova_desktop"));
  EXPECT_TRUE(is_cpp_namespace("a::b"));
  EXPECT_FALSE(is_cpp_namespace("a::"));
  EXPECT_FALSE(is_cpp_namespace("a;b"));
}

}  // namespace
}  // namespace kova_embed
