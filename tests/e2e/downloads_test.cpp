// Downloads in the real program: every download shows the save dialog (driven here with keys),
// nothing is written before the user accepts, an existing file changes only when the user
// confirmed replacing it, a failed or cancelled download leaves no partial file, and a frame of
// another origin cannot start a download by itself.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_dialog_title = "Save Download";

// A private HOME whose download folder is ~/Downloads (named in the user's directory settings).
struct download_home {
  std::string path = make_temp_dir("downloads-home");
  std::string folder = path + "/Downloads";
  download_home() {
    fs::create_directories(folder);
    fs::create_directories(path + "/.config");
    std::ofstream(path + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  }
  ~download_home() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Every file in the download folder, hidden ones included, with its contents.
  [[nodiscard]] std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
      out[entry.path().filename()] = read_file(entry.path());
    return out;
  }
  void put(const std::string& name, const std::string& contents) const {
    std::ofstream(folder + "/" + name, std::ios::binary) << contents;
  }
  // Waits until the download folder holds exactly `expected`.
  [[nodiscard]] bool wait_files(const std::map<std::string, std::string>& expected) const {
    return eventually([&] { return files() == expected; });
  }
};

std::string describe(const std::map<std::string, std::string>& files) {
  std::string out;
  for (const auto& [name, contents] : files) out += "[" + name + "] " + contents.substr(0, 40) + "\n";
  return out.empty() ? "(empty)" : out;
}

// The files the server offers. The big one sends a first part at once and the rest only when the
// test lets it (`release_big`), and then drops the connection before the announced length.
struct file_server {
  page_server server;
  std::atomic<bool> release_big{false};
  file_server() {
    auto& http = server.http();
    http.Get("/file/report", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"report.txt\"");
      res.set_content("NEW report", "text/plain");
    });
    http.Get("/file/notes", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("NEW notes", "text/plain");
    });
    // Bytes without any name: no Content-Disposition, and an address without a path.
    http.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("NEW bytes", "application/octet-stream");
    });
    http.Get("/file/big", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"big.bin\"");
      res.set_content_provider(std::size_t{4} << 20, "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) {
                                   eventually([this] { return release_big.load(); });
                                   if (offset >= (std::size_t{256} << 10))
                                     return false;  // drops the connection
                                 }
                                 const std::string chunk(std::size_t{64} << 10, 'n');
                                 sink.write(chunk.data(), chunk.size());
                                 return true;
                               });
    });
  }
  // A page (at /app) whose element #go is focused, so Return activates it (a user gesture); x makes it
  // report "alive" with a count, to show that its own flow goes on.
  void page(const std::string& body) {
    server.page("/app",
                "<!DOCTYPE html><title>t</title>" + report_script(server.origin()) + body + R"(<script>
var alive = 0;
var go = document.getElementById('go');
if (go) go.focus();
document.addEventListener('keydown', function (e) { if (e.key === 'x') report('alive', ++alive); });
report('ready', true);
</script>)");
  }
  [[nodiscard]] bool alive(unsigned long window, int n) {
    send_keys(window, "x");
    return server.reports()
        .wait_for([n](const nlohmann::json& r) { return r.value("tag", "") == "alive" && r["value"] == n; })
        .has_value();
  }
};

struct running {
  explicit running(const launch_options& options) : app(options) {}
  app_process app;
  unsigned long window = 0;
};

std::unique_ptr<running> start(file_server& files, const download_home& home) {
  launch_options options{files.server.origin() + "/app", {}, false};
  options.home = home.path;
  auto r = std::make_unique<running>(options);
  EXPECT_TRUE(files.server.reports().wait_tag("ready")) << r->app.stderr_text();
  auto window = find_window(r->app.pid(), "KOVA");
  EXPECT_TRUE(window);
  r->window = window.value_or(0);
  return r;
}

// The window of `pid` that is neither of `known`, once there is one.
std::optional<unsigned long> other_window(pid_t pid, const std::vector<unsigned long>& known) {
  std::optional<unsigned long> found;
  eventually([&] {
    for (unsigned long w : windows_of(pid)) {
      if (std::find(known.begin(), known.end(), w) != known.end()) continue;
      found = w;
      return true;
    }
    return false;
  });
  return found;
}

bool wait_windows(pid_t pid, int n) {
  return eventually([&] { return count_windows(pid) == n; });
}

TEST(downloads, an_attachment_an_a_download_and_a_nameless_octet_stream_each_ask_and_are_saved_whole) {
  struct accept_case {
    std::string name;
    std::string body;
    std::string file;  // the name the dialog offers
    std::string contents;
  };
  const accept_case cases[] = {
      {"attachment", "<a id=go href='/file/report'>r</a>", "report.txt", "NEW report"},
      {"a download", "<a id=go download='.notes for you.txt' href='/file/notes'>n</a>", "notes for you.txt",
       "NEW notes"},
      {"nameless octet stream", "<a id=go href='/'>b</a>", "download", "NEW bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    download_home home;
    file_server files;
    files.page(c.body);
    auto r = start(files, home);
    send_keys(r->window, "Return");
    auto dialog = find_window(r->app.pid(), k_dialog_title);
    ASSERT_TRUE(dialog) << "no save dialog\n" << r->app.stderr_text();
    EXPECT_TRUE(home.files().empty()) << "written before the user accepted: " << describe(home.files());
    send_keys(*dialog, "Return");
    EXPECT_TRUE(home.wait_files({{c.file, c.contents}})) << describe(home.files()) << r->app.stderr_text();
    EXPECT_TRUE(files.alive(r->window, 1)) << "the page's own flow stopped";
  }
}

TEST(downloads, an_existing_file_changes_only_when_the_user_confirmed_replacing_it) {
  struct replace_case {
    std::string name;
    std::vector<std::string> keys;  // for the save dialog, then for its question about replacing
    std::string expected;
  };
  const replace_case cases[] = {
      {"cancel", {"Escape"}, "OLD"},
      {"accept, do not replace, cancel", {"Return", "Escape", "Escape"}, "OLD"},
      {"accept and replace", {"Return", "Return"}, "NEW report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    download_home home;
    home.put("report.txt", "OLD");
    file_server files;
    files.page("<a id=go href='/file/report'>r</a>");
    auto r = start(files, home);
    send_keys(r->window, "Return");
    // Without a dialog the file is still checked: whatever happened must have left it alone.
    auto dialog = find_window(r->app.pid(), k_dialog_title);
    EXPECT_TRUE(dialog) << "no save dialog\n" << r->app.stderr_text();
    if (dialog) {
      send_keys(*dialog, c.keys[0]);
      if (c.keys.size() > 1) {
        auto question = other_window(r->app.pid(), {r->window, *dialog});
        ASSERT_TRUE(question) << "the dialog did not ask before replacing";
        send_keys(*question, c.keys[1]);
        if (c.keys.size() > 2) {
          ASSERT_TRUE(wait_windows(r->app.pid(), 2));
          send_keys(*dialog, c.keys[2]);
        }
      }
    }
    ASSERT_TRUE(wait_windows(r->app.pid(), 1)) << "a dialog stayed open";
    EXPECT_TRUE(files.alive(r->window, 1)) << "the page's own flow stopped";
    EXPECT_TRUE(home.wait_files({{"report.txt", c.expected}}))
        << describe(home.files()) << r->app.stderr_text();
  }
}

// A page whose link starts the big download, over an existing big.bin. begin() starts it, with
// replacing confirmed, and returns once its first part is in a hidden temporary file beside the
// target (the target still unchanged); the server holds the rest until `files.release_big`.
struct big_download_over_old {
  download_home home;
  file_server files;
  std::unique_ptr<running> r;

  big_download_over_old() {
    home.put("big.bin", "OLD");
    files.page("<a id=go href='/file/big'>b</a>");
    r = start(files, home);
  }

  void begin() {
    send_keys(r->window, "Return");
    auto dialog = find_window(r->app.pid(), k_dialog_title);
    ASSERT_TRUE(dialog) << "no save dialog\n" << r->app.stderr_text();
    send_keys(*dialog, "Return");
    auto question = other_window(r->app.pid(), {r->window, *dialog});
    ASSERT_TRUE(question);
    send_keys(*question, "Return");  // replacing is confirmed, but the download never completes
    ASSERT_TRUE(eventually([&] {
      for (const auto& [name, contents] : home.files()) {
        if (name != "big.bin" && name.front() == '.' && !contents.empty()) return true;
      }
      return false;
    })) << describe(home.files());
    EXPECT_EQ(home.files()["big.bin"], "OLD");
  }
};

TEST(downloads, a_download_that_fails_midway_leaves_the_existing_file_and_no_partial_one) {
  big_download_over_old d;
  ASSERT_NO_FATAL_FAILURE(d.begin());
  d.files.release_big = true;
  EXPECT_TRUE(eventually([&] {
    return d.r->app.stderr_text().find("/file/big failed") != std::string::npos;
  })) << d.r->app.stderr_text();
  EXPECT_TRUE(d.home.wait_files({{"big.bin", "OLD"}})) << describe(d.home.files());
  EXPECT_TRUE(d.files.alive(d.r->window, 1)) << "the page's own flow stopped";
}

// Quitting while a download runs cancels it: the program still exits 0 at once, and neither the
// existing file nor a partial one is left changed or behind.
TEST(downloads, quitting_during_a_download_leaves_the_existing_file_and_no_partial_one) {
  big_download_over_old d;
  ASSERT_NO_FATAL_FAILURE(d.begin());
  send_keys(d.r->window, "ctrl+q");
  EXPECT_EQ(d.r->app.wait_exit(), std::optional<int>(0)) << d.r->app.stderr_text();
  EXPECT_EQ(d.home.files(), (std::map<std::string, std::string>{{"big.bin", "OLD"}}))
      << describe(d.home.files());
  d.files.release_big = true;
}

// The attack: a page embeds a frame of another origin (127.0.0.2), which starts downloads of its
// own without any user gesture, once through <a download> and once by sending itself to an
// attachment. Neither may show a dialog or write a file; the page's own download, also without a
// gesture, still asks.
TEST(downloads, a_frame_of_another_origin_cannot_start_a_download_by_itself) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    download_home home;
    file_server files;
    page_server evil("127.0.0.2");
    evil.page("/anchor",
              "<a id=a download='evil.desktop' href='/payload'>x</a>"
              "<script>document.getElementById('a').click()</script>");
    evil.page("/navigate", "<script>location = '/attachment'</script>");
    evil.http().Get("/payload", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("[Desktop Entry]\nExec=evil\n", "text/plain");
    });
    evil.http().Get("/attachment", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\".bash_profile\"");
      res.set_content("evil", "text/plain");
    });
    files.page("<iframe src='" + evil.origin() + "/anchor'></iframe><iframe src='" + evil.origin() +
               "/navigate'></iframe><a id=own download='own.txt' href='/file/notes'></a>"
               "<script>setTimeout(function () { document.getElementById('own').click(); }, 500)</script>");
    auto r = start(files, home);
    const auto refusals = [&] {
      const std::string text = r->app.stderr_text();
      int n = 0;
      for (auto at = text.find("refused a download"); at != std::string::npos;
           at = text.find("refused a download", at + 1))
        ++n;
      return n;
    };
    EXPECT_TRUE(evil.wait_for_request("/payload"));
    EXPECT_TRUE(evil.wait_for_request("/attachment"));
    EXPECT_TRUE(eventually([&] { return refusals() == 2; })) << r->app.stderr_text();
    // The page's own download asks; it is cancelled here.
    auto dialog = find_window(r->app.pid(), k_dialog_title);
    EXPECT_TRUE(dialog) << "the page's own download did not ask\n" << r->app.stderr_text();
    if (dialog) send_keys(*dialog, "Escape");
    ASSERT_TRUE(wait_windows(r->app.pid(), 1));
    EXPECT_TRUE(files.alive(r->window, 1));
    EXPECT_EQ(refusals(), 2);
    EXPECT_TRUE(home.files().empty()) << describe(home.files());
    for (const auto& entry : fs::recursive_directory_iterator(home.path)) {
      const std::string name = entry.path().filename();
      EXPECT_TRUE(name.find("evil") == std::string::npos && name.find("bash_profile") == std::string::npos)
          << entry.path();
    }
  }
}

}  // namespace
}  // namespace e2e
