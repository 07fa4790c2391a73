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
      {"Description",
       std::string("KOVA desktop: a native web-view desktop shell for the KOVA web application at ") +
           KOVA_PRODUCTION_HOST},
  };
  for (const auto& c : cases) EXPECT_EQ(control_field(deb, c.field), c.expected) << c.field;

  // Depends comes from the libraries the program links, so the web engine and the toolkit are in it,
  // and names the programs the update installer runs.
  const std::string depends = control_field(deb, "Depends");
  for (const char* library : {"libwebkitgtk-6.0-4", "libgtk-4-1", "libbrotli1", "curl", "xdg-utils"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;
  }
}

TEST(deb_package, holds_exactly_the_program_the_desktop_entry_and_three_icons) {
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
  };
  EXPECT_EQ(files, expected) << listing.out;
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
