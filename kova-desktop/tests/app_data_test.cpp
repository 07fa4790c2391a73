// The application's compiled-in data as kova-embed generated it from kova.conf.json and the files
// beside it: the placeholder page, the default window icon, the manifest values and the resolved
// access policy.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generated_app.hpp"
#include "webshell/detail/assets.hpp"

namespace {

namespace gen = webshell::generated;
using kova_desktop::k_generated_app;

// The placeholder page, as its lines are laid down: ten lines, LF endings, two-space indents, "…".
constexpr std::string_view k_placeholder_page =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "  <head>\n"
    "    <meta charset=\"UTF-8\" />\n"
    "    <title>KOVA</title>\n"
    "  </head>\n"
    "  <body>\n"
    "    <p>Starting KOVA\xE2\x80\xA6</p>\n"
    "  </body>\n"
    "</html>\n";

TEST(app_assets, hold_the_one_page_compressed) {
  // Fatal on purpose: entries[0] below would read out of bounds if the table were empty.
  ASSERT_EQ(k_generated_app.assets.entries.size(), 1u);
  const gen::asset& entry = k_generated_app.assets.entries[0];
  EXPECT_EQ(entry.key, "/index.html");
  EXPECT_EQ(entry.media_type, "text/html");
  // Stored bytes are the compressed stream, never the page itself.
  EXPECT_NE(std::string_view(reinterpret_cast<const char*>(entry.brotli.data()), entry.brotli.size()),
            k_placeholder_page);
}

TEST(app_assets, the_page_decompresses_to_the_file_byte_for_byte) {
  const webshell::asset_table assets(k_generated_app.assets);
  const auto page = assets.get("/index.html");
  ASSERT_TRUE(page);
  std::ifstream in(KOVA_PLACEHOLDER_PAGE, std::ios::binary);
  std::ostringstream file;
  file << in.rdbuf();
  // Two comparisons with different jobs: the first catches embedded data that no longer matches
  // the file on disk, the second catches an edit to the file itself, which the first would accept
  // once the data had been generated again.
  EXPECT_EQ(*page, file.str());
  EXPECT_EQ(*page, k_placeholder_page);
  // The size is in bytes, not characters: the ellipsis takes three bytes in UTF-8, so these 160
  // bytes hold 158 characters.
  EXPECT_EQ(page->size(), 160u);
  // A key without its leading slash finds the same page, although the stored key is "/index.html".
  EXPECT_EQ(assets.get("index.html"), page);
  EXPECT_FALSE(assets.get("/INDEX.HTML")) << "keys are case-sensitive";
}

TEST(default_icon, is_32_by_32_rgba_with_a_transparent_margin) {
  const gen::icon& icon = k_generated_app.default_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Pixels lie row after row, four bytes each in the order red, green, blue, alpha. Pixel (16, 6)
  // starts at byte (16 * 32 + 6) * 4 = 2072, and the last one, (31, 31), ends exactly at 4096, the
  // size asserted above.
  const auto pixel = [&](std::size_t row, std::size_t col) {
    return icon.rgba.subspan((row * 32 + col) * 4, 4);
  };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "row 0, column 0 is fully transparent";
  bool shape_reaches[4] = {false, false, false, false};  // row 4, row 27, column 4, column 27
  for (std::size_t row = 0; row < 32; ++row) {
    for (std::size_t col = 0; col < 32; ++col) {
      const auto p = pixel(row, col);
      // Rows and columns 0 to 3 and 28 to 31 form the margin, which leaves a 24 by 24 area for the
      // shape.
      const bool margin = row < 4 || row > 27 || col < 4 || col > 27;
      if (margin) {
        EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) << "margin pixel " << row << "," << col;
      }
      // The margin check alone would also pass for a blank or smaller icon. Each flag therefore
      // records whether at least one pixel that is not fully transparent lies on that border line
      // of the inner area.
      if (p[3] != 0) {
        shape_reaches[0] |= row == 4, shape_reaches[1] |= row == 27;
        shape_reaches[2] |= col == 4, shape_reaches[3] |= col == 27;
      }
    }
  }
  for (const bool reached : shape_reaches)
    EXPECT_TRUE(reached) << "the shape covers rows and columns 4 to 27";
  // The square is near-black, the mark light: the centre of the edge band is dark and opaque.
  const auto dark = pixel(16, 6);
  EXPECT_EQ(dark[3], 255);
  // The channels are promoted to int before they are added, so the sum cannot wrap. The limit is
  // 144 for the three together, an average below 48; a single channel may be higher.
  EXPECT_LT(dark[0] + dark[1] + dark[2], 3 * 48);
  bool light_mark = false;
  // Steps from pixel to pixel, so i is the red byte and i + 3 the alpha byte. One opaque pixel
  // with red above 200 is enough; green and blue are not looked at.
  for (std::size_t i = 0; i < 4096; i += 4) light_mark |= icon.rgba[i + 3] == 255 && icon.rgba[i] > 200;
  EXPECT_TRUE(light_mark);
}

TEST(app_manifest, holds_the_values_the_shell_reads) {
  const gen::manifest& m = k_generated_app.app;
  EXPECT_EQ(m.product_name, "KOVA");
  EXPECT_EQ(m.version, "0.1.0");
  EXPECT_EQ(m.identifier, "app.kova.desktop");
  EXPECT_TRUE(m.global_script_interface);
  EXPECT_EQ(kova_desktop::k_version, m.version) << "one version for the page and the application module";
}

TEST(app_policy, admits_each_command_from_local_pages_and_five_patterns_in_the_main_window) {
  if (std::string_view(KOVA_PRODUCTION_ORIGIN) != "https://app.kova.app") {
    GTEST_SKIP() << "pattern texts are checked for the default production origin only";
  }
  const gen::access_policy& policy = k_generated_app.policy;
  std::vector<std::string_view> commands;
  for (const gen::command_rule& rule : policy.allowed) commands.push_back(rule.command);
  // The comparison depends on order as well as content: the rules are expected sorted by command
  // name, so a new command has to be added here at its sorted place.
  EXPECT_EQ(commands, (std::vector<std::string_view>{"app.default_window_icon", "app.identifier", "app.name",
                                                     "app.version", "install_desktop_update"}));
  const std::string_view patterns[] = {"https://app.kova.app/**", "https://www.kova.app/**",
                                       "https://*.kova.app/**", "http://127.0.0.1:*/**",
                                       "http://localhost:*/**"};
  for (const gen::command_rule& rule : policy.allowed) {
    ASSERT_EQ(rule.entries.size(), 6u) << rule.command;
    for (std::size_t i = 0; i < 6; ++i) {
      const gen::allow_entry& e = rule.entries[i];
      EXPECT_EQ(e.local, i == 0) << rule.command << " entry " << i;
      // Entry 0 stands for local pages and has no pattern, which shifts the rest by one: entry 1
      // is compared with patterns[0] and entry 5 with patterns[4].
      EXPECT_EQ(e.url_pattern, i == 0 ? std::string_view() : patterns[i - 1])
          << rule.command << " entry " << i;
      ASSERT_EQ(e.windows.size(), 1u) << rule.command << " entry " << i;
      EXPECT_EQ(e.windows[0], "main");
      EXPECT_TRUE(e.webviews.empty()) << rule.command << " entry " << i;
    }
  }
}

}  // namespace
