// The Debian package of KOVA desktop, as package_deb_build made it from this build tree: its control
// fields and file list read with dpkg-deb, its files unpacked into a scratch root with dpkg -x, and
// the installed program started once under Xvfb.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct run_result {
  int status = -1;  // exit code, 128 + signal, or -1 when the program could not be started
  std::string out;
};

// Runs a program (absolute path first) without a shell and collects its standard output.
run_result run_capture(const std::vector<std::string>& argv) {
  run_result result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<std::string> owned = argv;
  std::vector<char*> args;
  for (auto& a : owned) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return result;
  }
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
    result.out.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The one package that package_deb_build left in its directory.
std::string the_deb() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(KOVA_DEB_DIR, ec)) {
    if (entry.path().extension() == ".deb") found.push_back(entry.path());
  }
  return found.size() == 1 ? found.front() : std::string();
}

std::string control_field(const std::string& deb, const std::string& field) {
  return trimmed(run_capture({KOVA_DPKG_DEB, "--field", deb, field}).out);
}

// Width and height from a PNG's IHDR chunk (big-endian, right after the signature and chunk header).
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// ------------------------------------------------------------------------------------------------
// The package file.

TEST(deb_package, control_fields_name_the_program_its_version_and_its_libraries) {
  const std::string deb = the_deb();
  ASSERT_FALSE(deb.empty()) << "no single .deb in " << KOVA_DEB_DIR << " (package_deb_build makes it)";
  const std::string arch = trimmed(run_capture({KOVA_DPKG, "--print-architecture"}).out);
  ASSERT_FALSE(arch.empty());

  struct field_case {
    std::string field;
    std::string expected;
  };
  const field_case cases[] = {
      {"Package", "kova-desktop"},
      {"Version", "0.1.0"},
      {"Architecture", arch},
      {"Section", "web"},
      {"Maintainer", "KOVA desktop team <desktop@kova.app>"},
      {"Homepage", "https://kova.app/"},
  };
  for (const auto& c : cases) EXPECT_EQ(control_field(deb, c.field), c.expected) << c.field;

  // A summary of one short line, then the extended description, which names the address the
  // program opens.
  const std::string description = control_field(deb, "Description");
  const std::string summary = description.substr(0, description.find('\n'));
  EXPECT_EQ(summary, "desktop shell for the KOVA web application");
  EXPECT_NE(description.find(std::string("\n KOVA desktop shows the KOVA web application (") +
                             KOVA_PRODUCTION_ORIGIN + ")"),
            std::string::npos)
      << description;

  // Depends comes from the libraries the program links, so the web engine and the toolkit are in it,
  // and names the programs the update installer runs.
  const std::string depends = control_field(deb, "Depends");
  // So does ca-certificates: without it every https page and download fails its certificate check.
  for (const char* library :
       {"libwebkitgtk-6.0-4", "libgtk-4-1", "libbrotli1", "curl", "xdg-utils", "ca-certificates"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;
  }
}

TEST(deb_package, holds_exactly_the_program_its_entry_icons_documents_manual_and_metadata) {
  const std::string deb = the_deb();
  ASSERT_FALSE(deb.empty());
  const run_result listing = run_capture({KOVA_DPKG_DEB, "--contents", deb});
  ASSERT_EQ(listing.status, 0);

  // Every file with its mode; directories only need to be root's.
  std::map<std::string, std::string> files;
  std::istringstream lines(listing.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time >> path;
    EXPECT_EQ(owner, "root/root") << line;
    if (mode.empty() || mode[0] == 'd') continue;
    files[path] = mode;
  }
  const std::map<std::string, std::string> expected = {
      {"./usr/bin/kova-desktop", "-rwxr-xr-x"},
      {"./usr/share/applications/app.kova.desktop.desktop", "-rw-r--r--"},
      {"./usr/share/icons/hicolor/32x32/apps/app.kova.desktop.png", "-rw-r--r--"},
      {"./usr/share/icons/hicolor/128x128/apps/app.kova.desktop.png", "-rw-r--r--"},
      {"./usr/share/icons/hicolor/256x256/apps/app.kova.desktop.png", "-rw-r--r--"},
      {"./usr/share/doc/kova-desktop/copyright", "-rw-r--r--"},
      {"./usr/share/doc/kova-desktop/changelog.gz", "-rw-r--r--"},
      {"./usr/share/man/man1/kova-desktop.1.gz", "-rw-r--r--"},
      {"./usr/share/metainfo/app.kova.desktop.metainfo.xml", "-rw-r--r--"},
  };
  EXPECT_EQ(files, expected) << listing.out;
}

// What Debian's own package checker finds: no error and no warning (information tags, such as an
// unoptimised test build's missing checked functions, are shown but allowed).
TEST(deb_package, lintian_finds_no_error_and_no_warning) {
  const std::string deb = the_deb();
  ASSERT_FALSE(deb.empty());
  const std::string lintian = KOVA_LINTIAN;
  ASSERT_FALSE(lintian.empty()) << "lintian is missing: run scripts/install-deps.sh";
  // lintian leaves a database file in its temporary directory: it gets one of its own here.
  const std::string tmp = e2e::make_temp_dir("lintian");
  const run_result checked = run_capture({"/usr/bin/env", "TMPDIR=" + tmp, lintian, "--info",
                                          "--display-info", "--fail-on", "error,warning", deb});
  std::vector<std::string> faults;
  std::istringstream lines(checked.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) faults.push_back(line);
  }
  EXPECT_TRUE(faults.empty()) << checked.out;
  EXPECT_EQ(checked.status, 0) << checked.out;
}

// ------------------------------------------------------------------------------------------------
// The package unpacked into a scratch root, as dpkg would install it.

class installed_package : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string deb = the_deb();
    if (deb.empty()) return;
    s_root = e2e::make_temp_dir("deb-root");
    s_unpacked = run_capture({KOVA_DPKG, "-x", deb, s_root}).status == 0;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!s_root.empty()) fs::remove_all(s_root, ec);
  }
  void SetUp() override { ASSERT_TRUE(s_unpacked) << "dpkg -x of " << the_deb() << " failed"; }

  static fs::path root() { return s_root; }

 private:
  static inline std::string s_root;
  static inline bool s_unpacked = false;
};

TEST_F(installed_package, icons_are_the_source_pictures_at_the_size_of_their_theme_directory) {
  struct icon_case {
    std::string directory;
    std::string source;  // below the repository's icons/
    std::uint32_t size;
  };
  const icon_case cases[] = {
      {"32x32", "32x32.png", 32},
      {"128x128", "128x128.png", 128},
      {"256x256", "128x128@2x.png", 256},
  };
  for (const auto& c : cases) {
    const fs::path installed = root() / "usr/share/icons/hicolor" / c.directory / "apps/app.kova.desktop.png";
    const std::string bytes = e2e::read_file(installed);
    ASSERT_FALSE(bytes.empty()) << installed;
    EXPECT_EQ(bytes, e2e::read_file(fs::path(KOVA_SOURCE_DIR) / "icons" / c.source)) << installed;
    const auto [w, h] = png_size(bytes);
    EXPECT_EQ(w, c.size) << installed;
    EXPECT_EQ(h, c.size) << installed;
  }
}

TEST_F(installed_package, desktop_entry_is_valid_and_names_the_installed_program_and_icon) {
  const fs::path entry = root() / "usr/share/applications/app.kova.desktop.desktop";
  ASSERT_TRUE(fs::is_regular_file(entry));
  const std::string validator = KOVA_DESKTOP_FILE_VALIDATE;
  ASSERT_FALSE(validator.empty()) << "desktop-file-validate is missing: run scripts/install-deps.sh";
  const run_result validated = run_capture({validator, entry.string()});
  EXPECT_EQ(validated.status, 0) << validated.out;

  std::map<std::string, std::string> keys;
  std::istringstream lines(e2e::read_file(entry));
  std::string line;
  std::getline(lines, line);
  ASSERT_EQ(line, "[Desktop Entry]");
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Name"], "KOVA");
  EXPECT_EQ(keys["Terminal"], "false");
  // A taskbar matches the window to the entry by its window class: the identifier, as the entry's
  // own name.
  EXPECT_EQ(keys["StartupWMClass"], "app.kova.desktop");
  // Words a desktop's search finds the application by, beside its name.
  EXPECT_EQ(keys["Keywords"], "KOVA;web;application;");
  // Exec names a program on the PATH that the package installs, Icon a name its icons carry.
  const fs::path program = root() / "usr/bin" / keys["Exec"];
  EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
  EXPECT_TRUE(fs::is_regular_file(root() / "usr/share/icons/hicolor/256x256/apps" / (keys["Icon"] + ".png")))
      << keys["Icon"];
}

TEST_F(installed_package, program_is_the_stripped_release_build) {
  const std::string binary = e2e::read_file(root() / "usr/bin/kova-desktop");
  ASSERT_GT(binary.size(), 4u);
  EXPECT_EQ(binary.compare(0, 4,
                           "\x7f"
                           "ELF"),
            0);
  // The test build reads these variables to swap the installer's programs; the shipped one never does.
  for (const char* hook : {"KOVA_TEST_DOWNLOADER", "KOVA_TEST_OPENER", "KOVA_TEST_INIT_SCRIPT"}) {
    EXPECT_EQ(binary.find(hook), std::string::npos) << hook;
  }
  EXPECT_NE(binary.find("[KOVA desktop] opening"), std::string::npos);
  // Stripped: no symbol table, no debugging information.
  EXPECT_EQ(binary.find(".symtab"), std::string::npos);
  EXPECT_EQ(binary.find(".debug_info"), std::string::npos);
}

// Software centres know the application from its AppStream metadata: valid (without fetching the
// screenshot), named for the identifier, launched through the desktop entry, with this version's
// release.
TEST_F(installed_package, appstream_metadata_is_valid_and_describes_this_release) {
  const fs::path metainfo = root() / "usr/share/metainfo/app.kova.desktop.metainfo.xml";
  const std::string xml = e2e::read_file(metainfo);
  ASSERT_FALSE(xml.empty()) << metainfo;
  const std::string appstreamcli = KOVA_APPSTREAMCLI;
  ASSERT_FALSE(appstreamcli.empty()) << "appstreamcli is missing: run scripts/install-deps.sh";
  const run_result validated =
      run_capture({appstreamcli, "validate", "--no-net", "--pedantic", metainfo.string()});
  EXPECT_EQ(validated.status, 0) << validated.out;

  for (const char* part : {
           "<id>app.kova.desktop</id>",
           "<name>KOVA</name>",
           "<launchable type=\"desktop-id\">app.kova.desktop.desktop</launchable>",
           "<binary>kova-desktop</binary>",
           "<screenshot type=\"default\">",
           "<release version=\"0.1.0\" date=",
       }) {
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  }
  // The entry the metadata launches is the one the package installs.
  EXPECT_TRUE(fs::is_regular_file(root() / "usr/share/applications/app.kova.desktop.desktop"));
}

// The changelog and the manual page are compressed as Debian's tools do it: at the highest level and
// without the name or time of the uncompressed file, so that the same source gives the same bytes.
TEST_F(installed_package, changelog_and_manual_page_are_compressed_reproducibly_and_say_what_they_must) {
  struct document_case {
    std::string path;
    std::vector<std::string> says;
  };
  const document_case cases[] = {
      {"usr/share/doc/kova-desktop/changelog.gz",
       {"kova-desktop (0.1.0) ", " -- KOVA desktop team <desktop@kova.app>  "}},
      {"usr/share/man/man1/kova-desktop.1.gz",
       {".TH KOVA-DESKTOP 1 ", "kova-desktop 0.1.0", "KOVA_DESKTOP_URL", std::string(KOVA_PRODUCTION_ORIGIN),
        "permissions.json", "app.kova.desktop.lock", "app.kova.desktop.socket", "XDG_DATA_HOME"}},
  };
  for (const auto& c : cases) {
    const std::string bytes = e2e::read_file(root() / c.path);
    ASSERT_GT(bytes.size(), 10u) << c.path;
    EXPECT_EQ(bytes.compare(0, 3, "\x1f\x8b\x08"), 0) << c.path << ": not gzip";
    EXPECT_EQ(bytes[3] & 0x08, 0) << c.path << ": names the uncompressed file";
    EXPECT_EQ(bytes.compare(4, 4, std::string(4, '\0')), 0) << c.path << ": carries a time";
    EXPECT_EQ(bytes[8], 2) << c.path << ": not compressed at the highest level";
    const run_result text = run_capture({"/usr/bin/gzip", "-dc", (root() / c.path).string()});
    ASSERT_EQ(text.status, 0) << c.path;
    for (const auto& said : c.says)
      EXPECT_NE(text.out.find(said), std::string::npos) << c.path << ": " << said;
  }
}

// Hardened as Debian builds its programs: position-independent, relocations resolved at start and
// then read-only; where the build optimises, glibc's checked functions (the test after).
TEST_F(installed_package, program_is_position_independent_and_bound_at_start) {
  const std::string readelf = KOVA_READELF;
  ASSERT_FALSE(readelf.empty()) << "readelf is missing: run scripts/install-deps.sh";
  const std::string program = (root() / "usr/bin/kova-desktop").string();
  const run_result dynamic = run_capture({readelf, "--wide", "--dynamic", program});
  ASSERT_EQ(dynamic.status, 0);
  EXPECT_NE(dynamic.out.find("BIND_NOW"), std::string::npos) << dynamic.out;
  const auto flags_1 = dynamic.out.find("(FLAGS_1)");
  ASSERT_NE(flags_1, std::string::npos) << dynamic.out;
  const std::string flags_1_line = dynamic.out.substr(flags_1, dynamic.out.find('\n', flags_1) - flags_1);
  EXPECT_NE(flags_1_line.find("NOW"), std::string::npos) << flags_1_line;
  EXPECT_NE(flags_1_line.find("PIE"), std::string::npos) << flags_1_line;
  const run_result segments = run_capture({readelf, "--wide", "--segments", program});
  EXPECT_NE(segments.out.find("GNU_RELRO"), std::string::npos) << segments.out;
}

TEST_F(installed_package, program_uses_checked_functions_where_the_build_optimises) {
  if (!KOVA_FORTIFIED) {
    GTEST_SKIP() << "only a build that optimises has glibc's checked functions (this is a debug or "
                    "sanitizer build; the release preset's program has them)";
  }
  const std::string readelf = KOVA_READELF;
  ASSERT_FALSE(readelf.empty()) << "readelf is missing: run scripts/install-deps.sh";
  const std::string program = (root() / "usr/bin/kova-desktop").string();
  const run_result symbols = run_capture({readelf, "--wide", "--dyn-syms", program});
  EXPECT_NE(symbols.out.find("_chk@"), std::string::npos) << "no checked function in " << program;
}

TEST_F(installed_package, program_shows_its_window_and_exits_0_when_it_is_closed) {
  e2e::page_server server;
  server.page("/", "<!DOCTYPE html><title>t</title>" + e2e::report_script(server.origin()) +
                       "<script>report('loaded', typeof window.__KOVA_DESKTOP__ + ' ' + "
                       "window.__KOVA_DESKTOP_VERSION__);</script>");
  e2e::launch_options options;
  options.app_url = server.origin();
  options.test_build = false;
  options.program = (root() / "usr/bin/kova-desktop").string();
  e2e::app_process app(options);

  const auto window = e2e::find_window(app.pid(), "KOVA");
  ASSERT_TRUE(window) << app.stderr_text();
  const auto loaded = server.reports().wait_tag("loaded");
  ASSERT_TRUE(loaded) << app.stderr_text();
  EXPECT_EQ(loaded->value("value", ""), "boolean 0.1.0");
  EXPECT_EQ(e2e::window_class(*window),
            std::make_pair(std::string("app.kova.desktop"), std::string("app.kova.desktop")));
  const auto g = e2e::window_geometry(*window);
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 860);

  e2e::request_close(*window);
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
  EXPECT_EQ(app.stderr_text().rfind("[KOVA desktop] opening " + server.origin() + "\n", 0), 0u)
      << app.stderr_text();
}

}  // namespace
