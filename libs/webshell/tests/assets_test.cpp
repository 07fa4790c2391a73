// The asset table and the data kova-embed generates: lookups on the application's real table and on
// tables built here, the default window icon, the manifest and the resolved access policy, and the
// build step's refusals of small bad sources (embed_fixtures/).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend.hpp"  // kova-embed's own compressor and perfect hash, to build tables here
#include "generated_app.hpp"
#include "webshell/assets.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace gen = webshell::generated;
using kova_desktop::k_generated_app;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return std::move(buffer).str();
}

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

// A test name from a key: its index, then its letters and digits.
std::string readable(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index) + "_";
  for (const char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  return name;
}

// --- the application's table

TEST(app_assets, the_page_decompresses_to_the_file_byte_for_byte) {
  const webshell::asset_table assets(k_generated_app.assets);
  const auto page = assets.get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, read_file(KOVA_PLACEHOLDER_PAGE));
  EXPECT_EQ(*page, k_placeholder_page);
  EXPECT_EQ(page->size(), 160u);
  EXPECT_TRUE(page->ends_with("</html>\n"));
  EXPECT_EQ(page->find('\r'), std::string::npos);
  EXPECT_NE(page->find("KOVA\xE2\x80\xA6</p>"), std::string::npos);
}

struct key_case {
  std::string_view key;
  bool found;
  friend void PrintTo(const key_case& c, std::ostream* os) {
    *os << "key \"" << c.key << "\" (" << c.key.size() << " bytes), " << (c.found ? "found" : "not found");
  }
};

class app_asset_keys : public testing::TestWithParam<key_case> {};

TEST_P(app_asset_keys, match_exactly_with_or_without_the_leading_slash) {
  const key_case& c = GetParam();
  const webshell::asset_table assets(k_generated_app.assets);
  // An exact-size heap copy of the key, so a read past its end shows under the sanitizers.
  const std::vector<char> storage(c.key.begin(), c.key.end());
  const std::string_view key(storage.data(), storage.size());
  const auto body = assets.get(key);
  const auto type = assets.media_type(key);
  EXPECT_EQ(body.has_value(), c.found) << "key \"" << c.key << "\"";
  EXPECT_EQ(type.has_value(), c.found) << "key \"" << c.key << "\"";
  if (c.found) {
    EXPECT_EQ(*body, k_placeholder_page);
    EXPECT_EQ(*type, "text/html");
  }
}

INSTANTIATE_TEST_SUITE_P(keys, app_asset_keys,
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

TEST(app_assets, lists_one_compressed_entry) {
  const webshell::asset_table assets(k_generated_app.assets);
  const auto entries = assets.list();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "/index.html");
  const std::span<const std::uint8_t> stored = entries[0].second;
  EXPECT_FALSE(stored.empty());
  // Stored bytes are the compressed stream, never the page itself.
  EXPECT_NE(std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()),
            k_placeholder_page);
}

TEST(app_assets, carries_no_content_security_policy_hashes) {
  const webshell::asset_table assets(k_generated_app.assets);
  for (const std::string_view key : {"/index.html", "index.html", "/other.html", ""}) {
    EXPECT_TRUE(assets.csp_hashes(key).empty()) << key;
  }
  EXPECT_TRUE(k_generated_app.assets.global_csp_hashes.empty());
  EXPECT_TRUE(k_generated_app.assets.page_csp_hashes.empty());
}

TEST(app_assets, every_get_returns_a_fresh_copy) {
  const webshell::asset_table assets(k_generated_app.assets);
  auto first = assets.get("/index.html");
  const auto second = assets.get("/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->data(), second->data());
  (*first)[0] = 'X';  // the caller owns its copy; the next get is unaffected
  EXPECT_EQ(assets.get("index.html"), k_placeholder_page);
}

// --- tables built here with the build step's own compressor and hash

// Owns the bytes and arrays behind a generated::asset_table, as the generated source does statically.
class built_table : public testing::Test {
 protected:
  void build(const std::vector<std::pair<std::string, std::string>>& files,
             std::vector<std::string_view> global_hashes = {}) {
    m_keys.clear();
    m_bodies.clear();
    m_stored.clear();
    for (const auto& [key, body] : files) {
      m_keys.push_back(key);
      m_bodies.push_back(body);
      auto compressed = kova_embed::brotli_compress(body, true);
      ASSERT_TRUE(compressed) << compressed.error().message;
      m_stored.push_back(std::move(*compressed));
    }
    refresh(std::move(global_hashes));
  }
  // Rebuilds the entries and the hash over the current keys and stored bytes.
  void refresh(std::vector<std::string_view> global_hashes = {}) {
    m_entries.clear();
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
      m_entries.push_back({m_keys[i], webshell::media_type_for_path(m_keys[i]), m_stored[i]});
    }
    auto hash = kova_embed::build_perfect_hash(m_keys);
    ASSERT_TRUE(hash) << hash.error().message;
    m_hash = std::move(*hash);
    m_global = std::move(global_hashes);
    m_table = gen::asset_table{m_entries, m_hash.slots, m_hash.seed, m_global, m_pages};
  }

  std::vector<std::string> m_keys;
  std::vector<std::string> m_bodies;
  std::vector<std::vector<std::uint8_t>> m_stored;
  std::vector<gen::asset> m_entries;
  kova_embed::perfect_hash m_hash;
  std::vector<std::string_view> m_global;
  std::vector<gen::page_hashes> m_pages;
  gen::asset_table m_table;
};

TEST_F(built_table, finds_every_key_of_a_large_table_and_nothing_near_it) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 300; ++i) {
    files.emplace_back("/assets/" + std::to_string(i) + "/chunk.js",
                       "export const n = " + std::to_string(i) + ";\n");
  }
  files.emplace_back("/Readme.md", "upper");
  files.emplace_back("/readme.md", "lower");
  files.emplace_back("/caf\xC3\xA9.html", "<p>caf\xC3\xA9</p>");
  build(files);
  const webshell::asset_table assets(m_table);
  for (std::size_t i = 0; i < m_keys.size(); ++i) {
    EXPECT_EQ(assets.get(m_keys[i]), m_bodies[i]) << m_keys[i];
    EXPECT_EQ(assets.get(std::string_view(m_keys[i]).substr(1)), m_bodies[i])
        << m_keys[i] << " without \"/\"";
    EXPECT_FALSE(assets.get(m_keys[i] + "x")) << m_keys[i] << "x";
    EXPECT_FALSE(assets.get("/" + m_keys[i])) << "/" << m_keys[i];
  }
  EXPECT_EQ(assets.media_type("/caf\xC3\xA9.html"), "text/html");
  EXPECT_EQ(assets.media_type("assets/7/chunk.js"), "text/javascript");
  EXPECT_FALSE(assets.get("/README.md"));
  const auto listed = assets.list();
  ASSERT_EQ(listed.size(), m_keys.size());
  for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].first, m_keys[i]);
}

TEST_F(built_table, a_stored_entry_that_does_not_decompress_yields_nothing) {
  build({{"/good.html", "good"}, {"/bad.html", std::string(500, 'b')}});
  const std::vector<std::uint8_t> valid = m_stored[1];
  struct corruption {
    std::string_view name;
    std::vector<std::uint8_t> stored;
  };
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
    refresh();
    const webshell::asset_table assets(m_table);
    EXPECT_FALSE(assets.get("/bad.html")) << c.name;
    EXPECT_EQ(assets.media_type("/bad.html"), "text/html") << c.name << ": the entry itself is there";
    EXPECT_EQ(assets.get("/good.html"), "good") << c.name;
  }
  m_stored[1] = valid;
  refresh();
  EXPECT_EQ(webshell::asset_table(m_table).get("/bad.html"), m_bodies[1]);
}

TEST_F(built_table, a_slot_pointing_past_the_entries_yields_nothing) {
  build({{"/a.html", "a"}});
  for (auto& slot : m_hash.slots) slot = 7;
  m_table.slots = m_hash.slots;
  EXPECT_FALSE(webshell::asset_table(m_table).get("/a.html"));
  m_table.slots = {};
  EXPECT_FALSE(webshell::asset_table(m_table).get("/a.html"));
}

TEST_F(built_table, csp_hashes_are_the_global_ones_then_the_pages_own) {
  build({{"/a.html", "a"}, {"/b.html", "b"}}, {"'sha256-global'"});
  const std::vector<std::string_view> page_a = {"'sha256-a1'", "'sha256-a2'"};
  m_pages = {{"/a.html", page_a}};
  m_table.page_csp_hashes = m_pages;
  const webshell::asset_table assets(m_table);
  using list = std::vector<std::string_view>;
  EXPECT_EQ(assets.csp_hashes("/a.html"), (list{"'sha256-global'", "'sha256-a1'", "'sha256-a2'"}));
  EXPECT_EQ(assets.csp_hashes("a.html"), (list{"'sha256-global'", "'sha256-a1'", "'sha256-a2'"}));
  EXPECT_EQ(assets.csp_hashes("/b.html"), (list{"'sha256-global'"}));
  EXPECT_EQ(assets.csp_hashes("/A.html"), (list{"'sha256-global'"}));
}

TEST(media_types, follow_the_last_extension_in_any_case) {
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

// --- the default window icon

TEST(default_icon, is_32_by_32_rgba_with_a_transparent_margin) {
  const gen::icon& icon = k_generated_app.default_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  const auto pixel = [&](std::size_t row, std::size_t col) {
    return icon.rgba.subspan((row * 32 + col) * 4, 4);
  };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "row 0, column 0 is fully transparent";
  bool shape_reaches[4] = {false, false, false, false};  // row 4, row 27, column 4, column 27
  for (std::size_t row = 0; row < 32; ++row) {
    for (std::size_t col = 0; col < 32; ++col) {
      const auto p = pixel(row, col);
      const bool margin = row < 4 || row > 27 || col < 4 || col > 27;
      if (margin) {
        EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) << "margin pixel " << row << "," << col;
      }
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
  EXPECT_LT(dark[0] + dark[1] + dark[2], 3 * 48);
  bool light_mark = false;
  for (std::size_t i = 0; i < 4096; i += 4) light_mark |= icon.rgba[i + 3] == 255 && icon.rgba[i] > 200;
  EXPECT_TRUE(light_mark);
}

// --- the manifest and package information

TEST(app_manifest, holds_the_values_of_the_manifest_source) {
  const gen::manifest& m = k_generated_app.app;
  EXPECT_EQ(m.product_name, "KOVA");
  EXPECT_EQ(m.version, "0.1.0");
  EXPECT_EQ(m.identifier, "app.kova.desktop");
  EXPECT_EQ(m.frontend_dist, "../ui-placeholder");
  EXPECT_TRUE(m.dev_url.empty());
  EXPECT_TRUE(m.windows.empty());
  EXPECT_TRUE(m.global_script_interface);
  EXPECT_TRUE(m.csp.empty());
  EXPECT_FALSE(m.freeze_prototype);
  const std::vector<std::string_view> icons(m.bundle_icons.begin(), m.bundle_icons.end());
  EXPECT_EQ(icons, (std::vector<std::string_view>{"../icons/32x32.png", "../icons/128x128.png",
                                                  "../icons/128x128@2x.png", "../icons/icon.icns"}));
  EXPECT_EQ(m.minimum_system_version, "10.13");
}

TEST(app_manifest, package_information_shares_the_one_version) {
  const gen::package_info& p = k_generated_app.package;
  EXPECT_EQ(p.name, "KOVA");
  EXPECT_EQ(p.version, k_generated_app.app.version);
  EXPECT_EQ(p.version, kova_desktop::k_version);
  EXPECT_EQ(kova_desktop::k_product_name, k_generated_app.app.product_name);
  EXPECT_EQ(kova_desktop::k_identifier, k_generated_app.app.identifier);
  EXPECT_EQ(p.authors, "KOVA");
  EXPECT_EQ(p.package_name, "kova-desktop");
  const std::string_view origin = KOVA_CONFIGURED_ORIGIN;
  const std::string_view host = origin.substr(std::string_view("https://").size());
  EXPECT_NE(p.description.find("KOVA"), std::string_view::npos) << p.description;
  EXPECT_NE(p.description.find("desktop shell"), std::string_view::npos) << p.description;
  EXPECT_NE(p.description.find(host), std::string_view::npos) << p.description;
  EXPECT_EQ(p.description.find('{'), std::string_view::npos) << "placeholder left in " << p.description;
  EXPECT_EQ(p.description.find('\n'), std::string_view::npos) << "one line";
}

// --- the resolved access policy

TEST(app_policy, admits_each_command_from_local_pages_and_five_patterns_in_the_main_window) {
  if (std::string_view(KOVA_CONFIGURED_ORIGIN) != "https://app.kova.app") {
    GTEST_SKIP() << "pattern texts are checked for the default production origin only";
  }
  const gen::access_policy& policy = k_generated_app.policy;
  std::vector<std::string_view> commands;
  for (const gen::command_rule& rule : policy.allowed) commands.push_back(rule.command);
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
      EXPECT_EQ(e.url_pattern, i == 0 ? std::string_view() : patterns[i - 1])
          << rule.command << " entry " << i;
      ASSERT_EQ(e.windows.size(), 1u) << rule.command << " entry " << i;
      EXPECT_EQ(e.windows[0], "main");
      EXPECT_TRUE(e.webviews.empty()) << rule.command << " entry " << i;
    }
  }
  EXPECT_TRUE(policy.denied.empty());
}

// --- kova-embed's refusals

struct run_result {
  int exit_code = -1;
  std::string output;  // standard output and error together
};

// Runs kova-embed with `args`, its output captured in a file (no shell: an argument vector).
run_result run_embed(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<std::string> argv_storage{KOVA_EMBED_PROGRAM};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  run_result result;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.output = "posix_spawn failed: " + std::to_string(spawned);
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = read_file(log);
  return result;
}

class embed_tool : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kova-embed-run-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_out = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_out, ec);
  }
  run_result run(const fs::path& manifest, const std::string& origin = "https://app.kova.app") const {
    return run_embed(
        {"--manifest", manifest.string(), "--production-origin", origin, "--builtin-permissions",
         KOVA_BUILTIN_PERMISSIONS, "--namespace", "fixture", "--symbol", "k_app", "--output-source",
         (m_out / "app.cpp").string(), "--output-header", (m_out / "app.hpp").string()},
        m_out / "log.txt");
  }
  static fs::path fixture(std::string_view name) {
    return fs::path(KOVA_EMBED_FIXTURES) / name / "kova.conf.json";
  }
  fs::path m_out;
};

TEST_F(embed_tool, generates_from_a_valid_fixture) {
  const run_result r = run(fixture("valid"));
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string header = read_file(m_out / "app.hpp");
  const std::string source = read_file(m_out / "app.cpp");
  EXPECT_NE(header.find("inline constexpr std::string_view k_version = \"1.2.3-rc.1\";"), std::string::npos)
      << header;
  EXPECT_NE(header.find("extern const webshell::generated::application k_app;"), std::string::npos) << header;
  EXPECT_NE(source.find("\"https://*.kova.app/**\"sv"), std::string::npos);
  EXPECT_NE(source.find("\"Fixture for app.kova.app\"sv"), std::string::npos);
  EXPECT_EQ(source.find(KOVA_EMBED_FIXTURES), std::string::npos) << "no absolute source paths in the output";
}

struct refusal_case {
  std::string_view name;
  std::string_view fixture;
  std::string_view origin;
  std::vector<std::string_view> message_parts;  // the file and the fault
  friend void PrintTo(const refusal_case& c, std::ostream* os) {
    *os << c.name << ": fixture " << c.fixture << ", origin " << c.origin;
  }
};

class embed_refusals : public embed_tool, public testing::WithParamInterface<refusal_case> {};

TEST_P(embed_refusals, fail_the_build_naming_the_file_and_the_fault) {
  const refusal_case& c = GetParam();
  const run_result r = run(fixture(c.fixture), std::string(c.origin));
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(r.output.starts_with("kova-embed: error: ")) << r.output;
  for (const std::string_view part : c.message_parts) {
    EXPECT_NE(r.output.find(part), std::string::npos) << "expected \"" << part << "\" in: " << r.output;
  }
  EXPECT_FALSE(fs::exists(m_out / "app.cpp")) << "nothing is written on failure";
}

INSTANTIATE_TEST_SUITE_P(
    fixtures, embed_refusals,
    testing::Values(
        refusal_case{"bad_semver",
                     "bad-semver",
                     "https://app.kova.app",
                     {"bad-semver/kova.conf.json: version: \"1.2\" is not a semantic version"}},
        refusal_case{
            "missing_icon",
            "missing-icon",
            "https://app.kova.app",
            {"missing-icon/kova.conf.json: bundle.icon[0]: ", "no-such-icon.png: the file does not exist"}},
        refusal_case{"missing_frontend_dir",
                     "missing-frontend",
                     "https://app.kova.app",
                     {"missing-frontend/kova.conf.json: build.frontendDist: the directory ",
                      "no-such-dir does not exist"}},
        refusal_case{"unknown_permission_in_grant",
                     "unknown-permission",
                     "https://app.kova.app",
                     {"unknown-permission/capabilities/main.json: permissions[1]: unknown permission "
                      "\"allow-nothing\""}},
        refusal_case{"pattern_that_does_not_compile",
                     "bad-pattern",
                     "https://app.kova.app",
                     {"bad-pattern/capabilities/main.json: remote.urls[0]: "
                      "\"https://app.kova.app/files/(unclosed\" is "
                      "not a valid URL pattern: "}},
        refusal_case{"bare_top_level_domain",
                     "valid",
                     "https://kova.app",
                     {"valid/capabilities/main.json: remote.urls[1]: ",
                      "{production_domain} would be the bare top-level domain \"app\""}},
        refusal_case{"unknown_manifest_key",
                     "unknown-key",
                     "https://app.kova.app",
                     {"unknown-key/kova.conf.json: app.security.freezePrototypes: unknown key"}},
        refusal_case{"origin_with_trailing_slash",
                     "valid",
                     "https://app.kova.app/",
                     {"--production-origin: ", "a path or trailing \"/\" is not allowed"}},
        refusal_case{
            "origin_over_http", "valid", "http://app.kova.app", {"--production-origin: ", "\"https://\""}},
        refusal_case{"origin_with_port",
                     "valid",
                     "https://app.kova.app:8443",
                     {"--production-origin: ", "a port is not allowed"}}),
    [](const testing::TestParamInfo<refusal_case>& p) { return std::string(p.param.name); });

TEST_F(embed_tool, refuses_usage_errors) {
  const run_result r = run_embed({"--manifest"}, m_out / "log.txt");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_NE(r.output.find("--manifest needs a value"), std::string::npos) << r.output;
  const run_result unknown = run_embed({"--manfest", "x"}, m_out / "log.txt");
  EXPECT_EQ(unknown.exit_code, 2) << unknown.output;
  EXPECT_NE(unknown.output.find("unknown argument \"--manfest\""), std::string::npos) << unknown.output;
}

}  // namespace
