// The update installer driven from a page of the real program: the real downloader against the
// test's server, a stand-in opener, and a window that keeps answering while a download runs.
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

// A small synthetic disk image: a data fork, then the 512-byte trailer that names it.
std::string disk_image(std::size_t size) {
  std::string trailer(512, '\0');
  trailer.replace(0, 4, "koly");
  trailer[7] = 4;   // version 4
  trailer[10] = 2;  // trailer size 512 (0x200)
  for (int i = 0; i < 8; ++i)
    trailer[32 + 7 - i] = static_cast<char>((size >> (8 * i)) & 0xff);  // data fork length
  return std::string(size, 'x') + trailer;
}

// Downloaders still running for the program whose HOME is `home` (their arguments name it).
std::vector<pid_t> downloaders_of(const std::string& home) {
  std::vector<pid_t> found;
  for (const auto& p : processes()) {
    if (p.state == 'Z') continue;
    const std::string cmdline = read_file("/proc/" + std::to_string(p.pid) + "/cmdline");
    if (cmdline.rfind("/usr/bin/curl", 0) == 0 && cmdline.find(home) != std::string::npos)
      found.push_back(p.pid);
  }
  return found;
}

// What the download directory holds besides nothing: the image, a partial download, a lock file.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

struct install_fixture {
  page_server server;
  std::string image = disk_image(200000);
  std::string dir = make_temp_dir("install");
  std::string log = dir + "/opener.log";
  std::string opener = write_standin(dir + "/opener", "printf '%s\\n' \"$@\" >> '" + log + "'\nexit 0\n");
  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  bool released = true;
  std::vector<std::string> user_agents;  // of the image's requests, in order (under gate_mutex)

  install_fixture() {
    // The image is sent in pieces; while the gate is closed the download stalls mid-body.
    server.http().Get("/download/KOVA.dmg", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(gate_mutex);
        user_agents.push_back(req.get_header_value("User-Agent"));
      }
      res.set_content_provider(image.size(), "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset > 0) {
                                   std::unique_lock lock(gate_mutex);
                                   gate_changed.wait_for(lock, k_patience, [&] { return released; });
                                 }
                                 const size_t n = std::min<size_t>(length, 65536);
                                 sink.write(image.data() + offset, n);
                                 return true;
                               });
    });
  }
  void release() {
    {
      std::lock_guard lock(gate_mutex);
      released = true;
    }
    gate_changed.notify_all();
  }
};

TEST(installer_e2e, a_page_call_downloads_the_image_into_downloads_and_opens_it) {
  install_fixture f;
  f.server.page("/", std::string("<!DOCTYPE html>") + report_script(f.server.origin()) + k_call_script +
                         "<script>call('install_desktop_update').then(r => report('r', r));</script>");
  // HOME is the harness's fresh directory, with a Downloads folder.
  app_process app(
      launch_options{f.server.origin() + "/", {{"KOVA_TEST_OPENER", f.opener}}, true, {"Downloads"}});
  auto r = f.server.reports().wait_tag("r");
  ASSERT_TRUE(r) << app.stderr_text();
  EXPECT_EQ((*r)["value"], (nlohmann::json{{"ok", true}, {"value", nullptr}})) << app.stderr_text();
  const std::string target = app.home() + "/Downloads/KOVA.dmg";
  EXPECT_EQ(read_file(target), f.image);
  // The opener ran once, with the path, before the call completed.
  EXPECT_EQ(read_file(f.log), target + "\n");
}

// The downloader and the opener get the environment the program was started with: not the
// renderer the shell chose for its own windows where the machine has no GPU (GSK_RENDERER=cairo),
// and a renderer the user chose unchanged.
TEST(installer_e2e, the_downloader_and_the_opener_get_the_environment_the_program_was_started_with) {
  for (const char* user_choice : {static_cast<const char*>(nullptr), "gl"}) {
    const char* ours = std::getenv("GSK_RENDERER");
    const std::string expected = user_choice != nullptr ? user_choice : ours != nullptr ? ours : "unset";
    SCOPED_TRACE("GSK_RENDERER in the children: " + expected);
    install_fixture f;
    f.server.page("/", std::string("<!DOCTYPE html>") + report_script(f.server.origin()) + k_call_script +
                           "<script>call('install_desktop_update').then(r => report('r', r));</script>");
    // The downloader: a stand-in that notes the variable and then runs the real one.
    const std::string seen = f.dir + "/downloader.log";
    const std::string downloader =
        write_standin(f.dir + "/downloader", "printf '%s\\n' \"${GSK_RENDERER-unset}\" >> '" + seen +
                                                 "'\nexec /usr/bin/curl \"$@\"\n");
    const std::string opener = write_standin(
        f.dir + "/env-opener", "printf '%s\\n' \"${GSK_RENDERER-unset}\" >> '" + f.log + "'\nexit 0\n");
    std::map<std::string, std::string> env{{"KOVA_TEST_OPENER", opener},
                                           {"KOVA_TEST_DOWNLOADER", downloader}};
    if (user_choice != nullptr) env["GSK_RENDERER"] = user_choice;
    app_process app(launch_options{f.server.origin() + "/", env, true, {"Downloads"}});
    auto r = f.server.reports().wait_tag("r");
    ASSERT_TRUE(r) << app.stderr_text();
    EXPECT_EQ((*r)["value"]["ok"], true) << r->dump() << app.stderr_text();
    EXPECT_EQ(read_file(seen), expected + "\n");
    EXPECT_EQ(read_file(f.log), expected + "\n");
  }
}

// The downloader reads no configuration of the user's: a ~/.curlrc could add options the installer
// forbids (another output, other protocols, a proxy). Before, curl read it.
TEST(installer_e2e, the_users_curl_configuration_is_not_read) {
  install_fixture f;
  f.server.page("/", std::string("<!DOCTYPE html>") + report_script(f.server.origin()) + k_call_script +
                         "<script>call('install_desktop_update').then(r => report('r', r));</script>");
  const std::string home = make_temp_dir("curlrc-home");
  std::filesystem::create_directories(home + "/Downloads");
  std::ofstream(home + "/.curlrc") << "user-agent = \"from-curlrc\"\n";
  launch_options options{f.server.origin() + "/", {{"KOVA_TEST_OPENER", f.opener}}, true};
  options.home = home;
  app_process app(options);
  auto r = f.server.reports().wait_tag("r");
  ASSERT_TRUE(r) << app.stderr_text();
  EXPECT_EQ((*r)["value"]["ok"], true) << r->dump();
  std::lock_guard lock(f.gate_mutex);
  ASSERT_FALSE(f.user_agents.empty());
  for (const auto& agent : f.user_agents) EXPECT_EQ(agent.find("from-curlrc"), std::string::npos) << agent;
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

TEST(installer_e2e, the_window_keeps_answering_during_a_slow_download) {
  install_fixture f;
  f.released = false;
  f.server.page(
      "/", std::string("<!DOCTYPE html>") + report_script(f.server.origin()) + k_call_script + R"(<script>
    var done = false;
    call('install_desktop_update').then(function (r) { done = true; report('install', r); });
    setTimeout(function () {
      call('app.name').then(function (r) { report('meanwhile', {r: r, installDone: done}); });
    }, 300);
  </script>)");
  app_process app(launch_options{f.server.origin() + "/", {{"KOVA_TEST_OPENER", f.opener}}, true});
  auto meanwhile = f.server.reports().wait_tag("meanwhile");
  ASSERT_TRUE(meanwhile) << app.stderr_text();
  EXPECT_EQ((*meanwhile)["value"]["r"]["value"], "KOVA");
  EXPECT_EQ((*meanwhile)["value"]["installDone"], false);
  f.release();
  auto install = f.server.reports().wait_tag("install");
  ASSERT_TRUE(install) << app.stderr_text();
  EXPECT_EQ((*install)["value"]["ok"], true) << install->dump();
}

TEST(installer_e2e, closing_the_window_during_a_download_ends_the_program_promptly) {
  install_fixture f;
  f.released = false;
  f.server.page("/", std::string("<!DOCTYPE html>") + report_script(f.server.origin()) + k_call_script +
                         "<script>call('install_desktop_update'); report('started', true);</script>");
  app_process app(launch_options{f.server.origin() + "/", {{"KOVA_TEST_OPENER", f.opener}}, true});
  const auto w = find_window(app.pid(), "KOVA");
  ASSERT_TRUE(w) << app.stderr_text();
  ASSERT_TRUE(f.server.reports().wait_tag("started"));
  ASSERT_TRUE(f.server.wait_for_request("/download/KOVA.dmg"));
  request_close(*w);
  // The stalled download is abandoned, not awaited: the program ends with 0 while the gate is shut.
  const auto code = app.wait_exit();
  ASSERT_TRUE(code.has_value()) << "the program waited for the download";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(read_file(f.log), "") << "the opener must not run for an abandoned download";
  // Ended with the program, not left to write on: no downloader runs and nothing partial remains.
  EXPECT_EQ(downloaders_of(app.home()), std::vector<pid_t>{});
  EXPECT_EQ(entries(app.home() + "/tmp"), std::vector<std::string>{});
  f.release();
}

// A termination signal ends the program like Quit: with 0, its downloader ended and collected
// before it left, and no partial file behind.
TEST(installer_e2e, a_termination_signal_during_a_download_ends_the_downloader_too) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    install_fixture f;
    f.released = false;
    f.server.page("/", std::string("<!DOCTYPE html>") + report_script(f.server.origin()) + k_call_script +
                           "<script>call('install_desktop_update');</script>");
    app_process app(
        launch_options{f.server.origin() + "/", {{"KOVA_TEST_OPENER", f.opener}}, true, {"Downloads"}});
    ASSERT_TRUE(f.server.wait_for_request("/download/KOVA.dmg")) << app.stderr_text();
    ASSERT_EQ(downloaders_of(app.home()).size(), 1u);
    ASSERT_EQ(::kill(app.pid(), signal_number), 0);
    const auto code = app.wait_exit();
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(downloaders_of(app.home()), std::vector<pid_t>{}) << "a downloader outlived the program";
    EXPECT_EQ(entries(app.home() + "/Downloads"), std::vector<std::string>{}) << "something was left behind";
    EXPECT_EQ(read_file(f.log), "");
    f.release();
  }
}

// A program killed outright (nothing of its exit path runs) leaves its downloader behind. A second
// program with the same download directory refuses to install while that downloader could write.
TEST(installer_e2e, a_second_program_refuses_while_a_left_downloader_could_write) {
  install_fixture f;
  f.released = false;
  f.server.page("/", std::string("<!DOCTYPE html>") + report_script(f.server.origin()) + k_call_script +
                         "<script>call('install_desktop_update').then(r => report('r', r));</script>");
  app_process first(
      launch_options{f.server.origin() + "/", {{"KOVA_TEST_OPENER", f.opener}}, true, {"Downloads"}});
  ASSERT_TRUE(f.server.wait_for_request("/download/KOVA.dmg")) << first.stderr_text();
  ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
  ASSERT_TRUE(first.wait_exit().has_value());
  const std::vector<pid_t> left = downloaders_of(first.home());
  ASSERT_EQ(left.size(), 1u) << "the test needs the first program's downloader to outlive it";

  app_process second(launch_options{
      f.server.origin() + "/", {{"KOVA_TEST_OPENER", f.opener}, {"HOME", first.home()}}, true});
  auto r = f.server.reports().wait_tag("r");
  ASSERT_TRUE(r) << second.stderr_text();
  EXPECT_EQ((*r)["value"], (nlohmann::json{{"ok", false}, {"error", "update already in progress"}}));
  EXPECT_EQ(downloaders_of(first.home()), left) << "a second downloader started";
  for (const pid_t pid : left) ::kill(pid, SIGKILL);
  f.release();
}

}  // namespace
}  // namespace e2e
