// The application's downloads (download_tracker) as event tables on the fake backend: numbering,
// the one save dialog and when its slot is free, the hidden file put in place or removed, which
// notice the window shows at the end, the failure's line, and a window that closes meanwhile.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/downloads.hpp"
#include "fake_backend.hpp"

namespace {

namespace fake = webshell::detail::fake;
using actions = std::vector<std::string>;
using webshell::detail::download_request;

// A folder of the test's own, removed with everything in it.
struct folder {
  folder() {
    std::string name = (std::filesystem::temp_directory_path() / "webshell-downloads-XXXXXX").string();
    path = ::mkdtemp(name.data()) != nullptr ? name : std::string();
  }
  ~folder() { std::filesystem::remove_all(path); }
  [[nodiscard]] std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& f : std::filesystem::directory_iterator(path))
      out.push_back(f.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string path;
};

std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A page of the application in a window, whose own downloads may ask.
struct fixture {
  fixture() {
    app.state.downloads.downloads_folder = place.path;
    app.state.downloads.home_folder = "/home/nobody";
    w.show("http://127.0.0.1:8080/");
  }
  std::uint64_t start(std::string url = "http://127.0.0.1:8080/report.pdf", bool main_frame = true) {
    download_request r;
    r.url = url;
    r.main_frame = main_frame;
    return webshell::detail::app_download_started(app.state, &w.core, url, &r);
  }
  fake::application app;
  fake::window w{app.state};
  folder place;
};

TEST(download_tracker, a_download_from_the_dialog_to_its_file) {
  fixture f;
  const auto id = f.start();
  EXPECT_EQ(id, 1u);
  auto& s = f.app.state;
  webshell::detail::app_download_destination_asked(s, id, "../report.pdf\n");
  EXPECT_EQ(fake::take_app_actions(),
            (actions{"save dialog 1 over main in " + f.place.path + " as _report.pdf"}));
  EXPECT_TRUE(s.downloads.dialog_open);
  const std::string target = f.place.path + "/report.pdf";
  webshell::detail::app_save_dialog_answered(s, id, target, false);
  EXPECT_FALSE(s.downloads.dialog_open) << "the slot is free once the dialog closed";
  EXPECT_EQ(fake::take_app_actions(), (actions{"destination 1"}));
  EXPECT_EQ(f.w.take(), (actions{"download 1 report.pdf — 0 bytes"}));
  // The engine writes the hidden file beside the target, never the target itself.
  const std::string hidden = fake::last_destination();
  EXPECT_EQ(hidden.rfind(f.place.path + "/.download-", 0), 0u) << hidden;
  EXPECT_EQ(f.place.files().size(), 1u);
  std::ofstream(hidden) << "the report";
  webshell::detail::app_download_progress(s, id, 5, 10);
  EXPECT_EQ(f.w.take(), (actions{"download 1 report.pdf — 50 % of 10 bytes"}));
  webshell::detail::app_download_finished(s, id);
  EXPECT_EQ(f.w.take(), (actions{"download 1 report.pdf downloaded [folder]"}));
  EXPECT_EQ(f.place.files(), (std::vector<std::string>{"report.pdf"}));
  EXPECT_EQ(read(target), "the report");
  EXPECT_TRUE(s.downloads.entries.empty());
  // Its notice still opens the folder.
  webshell::detail::app_user_input(s);
  f.w.core.download_folder_requested(id);
  EXPECT_EQ(fake::take_app_actions(), (actions{"open file://" + f.place.path}));
  // Whatever the engine reports later about it is not heard.
  webshell::detail::app_download_finished(s, id);
  webshell::detail::app_download_progress(s, id, 1, 1);
  EXPECT_TRUE(f.w.take().empty());
  EXPECT_EQ(f.start(), 2u) << "numbers are never used twice";
}

// How each download ends: what the window says, what the log says, which files are left.
TEST(download_tracker, how_a_download_ends) {
  struct end_case {
    const char* what;
    const char* reason;        // app_download_failed's, or nullptr: none
    bool create_target_first;  // a file of that name appears while it runs (not replaced)
    const char* notice;        // the window's last notice, or nullptr
    const char* log;           // a line on standard error, or nullptr
    std::vector<std::string> files;
  };
  const end_case cases[] = {
      {"complete", nullptr, false, "download 1 report.pdf downloaded [folder]", nullptr, {"report.pdf"}},
      {"the connection failed",
       "Connection closed",
       false,
       "download 1 Could not download report.pdf: Connection closed",
       "webshell: download of http://127.0.0.1:8080/report.pdf failed: Connection closed\n",
       {}},
      {"cancelled", "", false, nullptr, nullptr, {}},
      {"the name was taken meanwhile",
       nullptr,
       true,
       "download 1 Could not download report.pdf: ",
       "webshell: download of http://127.0.0.1:8080/report.pdf failed: ",
       {"report.pdf"}},
  };
  for (const auto& c : cases) {
    fixture f;
    auto& s = f.app.state;
    const auto id = f.start();
    webshell::detail::app_download_destination_asked(s, id, "report.pdf");
    webshell::detail::app_save_dialog_answered(s, id, f.place.path + "/report.pdf", false);
    fake::take_app_actions();
    f.w.take();
    if (c.create_target_first) std::ofstream(f.place.path + "/report.pdf") << "mine";
    testing::internal::CaptureStderr();
    if (c.reason != nullptr) webshell::detail::app_download_failed(s, id, c.reason);
    webshell::detail::app_download_finished(s, id);
    const std::string log = testing::internal::GetCapturedStderr();
    const auto shown = f.w.take();
    if (c.notice == nullptr) {
      EXPECT_TRUE(shown.empty()) << c.what;
    } else {
      ASSERT_EQ(shown.size(), 1u) << c.what;
      EXPECT_EQ(shown[0].rfind(c.notice, 0), 0u) << c.what << ": " << shown[0];
    }
    if (c.log == nullptr) {
      EXPECT_EQ(log, "") << c.what;
    } else {
      EXPECT_EQ(log.rfind(c.log, 0), 0u) << c.what << ": " << log;
    }
    EXPECT_EQ(f.place.files(), c.files) << c.what << ": the hidden file is gone";
    if (c.create_target_first) {
      EXPECT_EQ(read(f.place.path + "/report.pdf"), "mine") << "never replaced";
    }
    EXPECT_TRUE(s.downloads.entries.empty()) << c.what;
  }
}

// One save dialog at a time, across windows; its slot is free as soon as it closes, while its
// download still runs; a download that ends while its dialog is open closes the dialog.
TEST(download_tracker, one_save_dialog_and_its_slot) {
  fixture f;
  fake::window other(f.app.state, "other");
  other.show("http://127.0.0.1:8080/");
  auto& s = f.app.state;
  const auto first = f.start();
  download_request r;
  r.url = "http://127.0.0.1:8080/b.bin";
  r.main_frame = true;
  const auto second = webshell::detail::app_download_started(s, &other.core, r.url, &r);
  webshell::detail::app_download_destination_asked(s, first, "a.bin");
  webshell::detail::app_download_destination_asked(s, second, "b.bin");
  EXPECT_EQ(fake::take_app_actions(),
            (actions{"save dialog 1 over main in " + f.place.path + " as a.bin", "cancel download 2"}));
  EXPECT_FALSE(other.core.download_requested(r)) << "refused at once while a dialog is open";
  webshell::detail::app_save_dialog_answered(s, first, f.place.path + "/a.bin", false);
  fake::take_app_actions();
  // The first one runs; the next may ask.
  const auto third = webshell::detail::app_download_started(s, &other.core, r.url, &r);
  webshell::detail::app_download_destination_asked(s, third, "b.bin");
  EXPECT_EQ(fake::take_app_actions(), (actions{"save dialog 3 over other in " + f.place.path + " as b.bin"}));
  // The user closes it without a name: nothing is written, and the slot is free.
  webshell::detail::app_save_dialog_answered(s, third, std::nullopt, false);
  EXPECT_EQ(fake::take_app_actions(), (actions{"cancel download 3"}));
  EXPECT_FALSE(s.downloads.dialog_open);
  // A download that ends (its connection dropped) while its dialog is open closes the dialog.
  const auto fourth = f.start();
  webshell::detail::app_download_destination_asked(s, fourth, "c.bin");
  fake::take_app_actions();
  webshell::detail::app_download_failed(s, fourth, "Connection closed");
  webshell::detail::app_download_finished(s, fourth);
  EXPECT_EQ(fake::take_app_actions(), (actions{"close save dialog 4"}));
  EXPECT_FALSE(s.downloads.dialog_open);
  webshell::detail::app_save_dialog_answered(s, fourth, f.place.path + "/c.bin", false);
  EXPECT_TRUE(fake::take_app_actions().empty()) << "the late answer is not heard";
  EXPECT_EQ(webshell::detail::app_downloads_running(s), (std::vector<std::uint64_t>{first}));
}

// Downloads belong to the application: a window that closes while one runs leaves it running,
// without notices, and its file is still put in place.
TEST(download_tracker, a_window_that_closes_while_its_download_runs) {
  folder place;
  fake::application app;
  app.state.downloads.downloads_folder = place.path;
  std::uint64_t id = 0;
  {
    fake::window w(app.state);
    w.show("http://127.0.0.1:8080/");
    download_request r;
    r.url = "http://127.0.0.1:8080/a.bin";
    r.main_frame = true;
    id = webshell::detail::app_download_started(app.state, &w.core, r.url, &r);
    webshell::detail::app_download_destination_asked(app.state, id, "a.bin");
    webshell::detail::app_save_dialog_answered(app.state, id, place.path + "/a.bin", false);
  }
  fake::take_app_actions();
  webshell::detail::app_download_progress(app.state, id, 1, 2);
  webshell::detail::app_download_finished(app.state, id);
  EXPECT_EQ(place.files(), (std::vector<std::string>{"a.bin"}));
  // A download whose window went before it asked for its place is cancelled.
  {
    fake::window w(app.state);
    w.show("http://127.0.0.1:8080/");
    download_request r;
    r.url = "http://127.0.0.1:8080/b.bin";
    r.main_frame = true;
    id = webshell::detail::app_download_started(app.state, &w.core, r.url, &r);
  }
  webshell::detail::app_download_destination_asked(app.state, id, "b.bin");
  EXPECT_EQ(fake::take_app_actions(), (actions{"cancel download " + std::to_string(id)}));
}

// Who may get a dialog at all: the window judges (see window_test), a download of no window of the
// shell is refused, and one the window allowed at its navigation is not judged again.
TEST(download_tracker, which_downloads_get_a_dialog) {
  fixture f;
  auto& s = f.app.state;
  const auto refused = f.start("http://127.0.0.2:8080/evil.desktop", false);
  const auto nowhere = webshell::detail::app_download_started(s, nullptr, "http://127.0.0.1:8080/x", nullptr);
  const auto judged =
      webshell::detail::app_download_started(s, &f.w.core, "http://127.0.0.1:8080/y", nullptr);
  for (const auto id : {refused, nowhere}) webshell::detail::app_download_destination_asked(s, id, "x");
  EXPECT_EQ(fake::take_app_actions(), (actions{"cancel download 1", "cancel download 2"}));
  webshell::detail::app_download_destination_asked(s, judged, "y");
  EXPECT_EQ(fake::take_app_actions(), (actions{"save dialog 3 over main in " + f.place.path + " as y"}));
  // A place that cannot be written: the download is cancelled and says why.
  testing::internal::CaptureStderr();
  webshell::detail::app_save_dialog_answered(s, judged, f.place.path + "/missing/y", false);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(fake::take_app_actions(), (actions{"cancel download 3"}));
  EXPECT_EQ(log.rfind("webshell: download of http://127.0.0.1:8080/y failed: cannot write in ", 0), 0u)
      << log;
}

// An engine that creates its destination itself is given a free name, not a file.
TEST(download_tracker, an_engine_that_creates_the_file) {
  fixture f;
  f.app.state.downloads.engine_creates_file = true;
  const auto id = f.start();
  webshell::detail::app_download_destination_asked(f.app.state, id, "a.bin");
  webshell::detail::app_save_dialog_answered(f.app.state, id, f.place.path + "/a.bin", false);
  EXPECT_TRUE(f.place.files().empty());
  std::ofstream(fake::last_destination()) << "x";
  webshell::detail::app_download_finished(f.app.state, id);
  EXPECT_EQ(f.place.files(), (std::vector<std::string>{"a.bin"}));
}

// On the way out every download still under way is cancelled and its hidden file removed.
TEST(download_tracker, the_way_out_cancels_what_runs) {
  fixture f;
  auto& s = f.app.state;
  const auto running = f.start();
  webshell::detail::app_download_destination_asked(s, running, "a.bin");
  webshell::detail::app_save_dialog_answered(s, running, f.place.path + "/a.bin", false);
  const auto asking = f.start();
  webshell::detail::app_download_destination_asked(s, asking, "b.bin");
  fake::take_app_actions();
  EXPECT_EQ(f.place.files().size(), 1u);
  webshell::detail::app_downloads_cancel_all(s);
  EXPECT_EQ(fake::take_app_actions(), (actions{"cancel download 1", "cancel download 2"}));
  EXPECT_TRUE(f.place.files().empty());
  EXPECT_FALSE(s.downloads.dialog_open);
  EXPECT_TRUE(webshell::detail::app_downloads_running(s).empty());
}

TEST(download_rules, which_responses_become_downloads) {
  struct response_case {
    bool shows;
    const char* disposition;
    bool download;
  };
  const response_case cases[] = {
      {true, "", false},
      {false, "", true},
      {true, "attachment", true},
      {true, "Attachment; filename=\"a.txt\"", true},
      {true, "  attachment ;filename=a", true},
      {true, "inline; filename=a.pdf", false},
      {true, "attachments", false},
      {true, "attach", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(webshell::detail::becomes_download(c.shows, c.disposition), c.download) << c.disposition;
  }
}

TEST(download_rules, the_download_folder_or_home) {
  folder place;
  EXPECT_EQ(webshell::detail::download_folder(place.path, "/home/u"), place.path);
  EXPECT_EQ(webshell::detail::download_folder(place.path + "/missing", "/home/u"), "/home/u");
  EXPECT_EQ(webshell::detail::download_folder("", "/home/u"), "/home/u");
  std::ofstream(place.path + "/file") << "x";
  EXPECT_EQ(webshell::detail::download_folder(place.path + "/file", "/home/u"), "/home/u") << "not a folder";
}

}  // namespace
