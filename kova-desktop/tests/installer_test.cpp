// The desktop update installer, end to end: the real /usr/bin/curl against a local HTTP server on
// 127.0.0.1, stand-in openers and downloaders that record how they were called, and a temporary
// HOME and TMPDIR per test. The tests change the process environment, so they live in this one
// binary, run one after another, and the fixture puts the environment back after each.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "installer.hpp"
#include "support/process.hpp"
#include "webshell/async.hpp"

namespace {

namespace fs = std::filesystem;
using kova_desktop::installer_programs;
using support::result;

const std::string k_standins = KOVA_STANDINS_DIR;
const std::string k_record_downloader = k_standins + "/record_downloader.sh";
const std::string k_blocking_downloader = k_standins + "/blocking_downloader.sh";
const std::string k_record_opener = k_standins + "/record_opener.sh";
const std::string k_curl = "/usr/bin/curl";

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The calls a recording stand-in logged: one vector of arguments per call.
std::vector<std::vector<std::string>> recorded_calls(const fs::path& log) {
  std::vector<std::vector<std::string>> calls;
  std::istringstream in(read_file(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    if (line == "[call]") {
      calls.emplace_back();
    } else if (!calls.empty()) {
      calls.back().push_back(line);
    }
  }
  return calls;
}

// Bytes of every value, so a copy that is not byte-exact shows.
std::string make_image(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned x = seed;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 16);
  }
  return bytes;
}

// The web application's site, reduced to what the installer fetches.
class site {
 public:
  site() : m_image(make_image(300 * 1024, 1)), m_app_image(make_image(4096, 2)) {
    m_server.Get("/download/KOVA.dmg", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content(m_image, "application/octet-stream");
    });
    m_server.Get("/app/download/KOVA.dmg", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content(m_app_image, "application/octet-stream");
    });
    // Announces a megabyte, sends a kilobyte, then drops the connection.
    m_server.Get("/drop/download/KOVA.dmg", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content_provider(1024 * 1024, "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset != 0) return false;
                                 sink.write(m_image.data(), 1024);
                                 return true;
                               });
    });
    // Loopback only: the test never listens on another address.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
  }
  ~site() {
    m_server.stop();
    m_thread.join();
  }

  [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  [[nodiscard]] const std::string& image() const { return m_image; }
  [[nodiscard]] const std::string& app_image() const { return m_app_image; }
  [[nodiscard]] bool listening() const { return m_port > 0; }

  // Header names of every request seen so far, lower-cased.
  std::vector<std::vector<std::string>> request_headers() {
    std::lock_guard lock(m_mutex);
    return m_headers;
  }

 private:
  void note(const httplib::Request& req) {
    std::vector<std::string> names;
    for (const auto& [name, value] : req.headers) {
      std::string lower;
      for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      names.push_back(lower);
    }
    std::lock_guard lock(m_mutex);
    m_headers.push_back(std::move(names));
  }

  std::string m_image;
  std::string m_app_image;
  httplib::Server m_server;
  int m_port = -1;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::vector<std::string>> m_headers;
};

// Variables the tests set; each test starts from the values they had before and restores them.
constexpr const char* k_touched_variables[] = {
    "HOME",
    "TMPDIR",
    "KOVA_DESKTOP_URL",
    "KOVA_STANDIN_DOWNLOADER_LOG",
    "KOVA_STANDIN_DOWNLOADER_EXIT",
    "KOVA_STANDIN_OPENER_LOG",
    "KOVA_STANDIN_OPENER_SAW",
    "KOVA_STANDIN_OPENER_EXIT",
    "KOVA_STANDIN_STARTED",
    "KOVA_STANDIN_GATE",
};

void set_env(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// A fresh directory per test holding home/ (with Downloads/), tmp/ and the stand-ins' logs;
// HOME and TMPDIR point into it.
class installer : public testing::Test {
 public:
  static void SetUpTestSuite() { s_site = new site(); }
  static void TearDownTestSuite() {
    webshell::async::shutdown();
    delete s_site;
    s_site = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_site->listening());
    for (const char* name : k_touched_variables) {
      const char* value = std::getenv(name);
      m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::string pattern = (fs::temp_directory_path() / "kova_installer_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    m_home = m_root / "home";
    m_downloads = m_home / "Downloads";
    m_tmp = m_root / "tmp";
    fs::create_directories(m_downloads);
    fs::create_directories(m_tmp);
    set_env("HOME", m_home.string());
    set_env("TMPDIR", m_tmp.string());
    set_env("KOVA_STANDIN_DOWNLOADER_LOG", (m_root / "downloader.log").string());
    set_env("KOVA_STANDIN_OPENER_LOG", (m_root / "opener.log").string());
    set_env("KOVA_STANDIN_OPENER_SAW", (m_root / "opener.saw").string());
    for (const char* name : {"KOVA_DESKTOP_URL", "KOVA_STANDIN_DOWNLOADER_EXIT", "KOVA_STANDIN_OPENER_EXIT",
                             "KOVA_STANDIN_STARTED", "KOVA_STANDIN_GATE"}) {
      set_env(name, std::nullopt);
    }
  }

  void TearDown() override {
    for (const auto& [name, value] : m_saved) set_env(name.c_str(), value);
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  [[nodiscard]] std::vector<std::vector<std::string>> downloader_calls() const {
    return recorded_calls(m_root / "downloader.log");
  }
  [[nodiscard]] std::vector<std::vector<std::string>> opener_calls() const {
    return recorded_calls(m_root / "opener.log");
  }
  [[nodiscard]] std::optional<std::string> opener_saw() const { return read_file(m_root / "opener.saw"); }

  static installer_programs curl_and_opener() { return {k_curl, k_record_opener}; }
  static std::string url_of(const std::string& app_url) { return kova_desktop::download_url_from(app_url); }

  // Nothing but the given names in `dir`.
  static std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static site* s_site;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
  fs::path m_root;
  fs::path m_home;
  fs::path m_downloads;
  fs::path m_tmp;
};

site* installer::s_site = nullptr;

// Runs the asynchronous command body on the shared runtime, as the command handler does.
result<void> run_command(installer_programs programs) {
  std::promise<result<void>> reply;
  auto answer = reply.get_future();
  webshell::async::spawn(kova_desktop::install_desktop_update(std::move(programs)),
                         [&reply](result<void> r) { reply.set_value(std::move(r)); });
  return answer.get();
}

TEST(download_url_from, appends_the_segment_after_removing_trailing_slashes) {
  struct row {
    const char* app_url;
    const char* download_url;
  };
  const row rows[] = {
      {"http://localhost:5173", "http://localhost:5173/download/KOVA.dmg"},
      {"http://localhost:5173///", "http://localhost:5173/download/KOVA.dmg"},
      {"https://app.kova.app/app/", "https://app.kova.app/app/download/KOVA.dmg"},
      {"https://x/?q=1#f", "https://x/?q=1#f/download/KOVA.dmg"},  // nothing is parsed
      {"HTTPS://X/", "HTTPS://X/download/KOVA.dmg"},               // nor normalised
      {"https://", "https:/download/KOVA.dmg"},
      {"", "/download/KOVA.dmg"},
      {"http://x/ /", "http://x/ /download/KOVA.dmg"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(kova_desktop::download_url_from(r.app_url), r.download_url) << r.app_url;
}

TEST(join_path, one_slash_between_parts_unless_left_is_empty_or_ends_in_one) {
  struct row {
    const char* left;
    const char* joined;
  };
  const row rows[] = {
      {"", "KOVA.dmg"},         {"/", "/KOVA.dmg"},      {"/a", "/a/KOVA.dmg"},   {"/a/", "/a/KOVA.dmg"},
      {"/a//", "/a//KOVA.dmg"}, {"rel", "rel/KOVA.dmg"}, {"a b", "a b/KOVA.dmg"}, {"/a/./", "/a/./KOVA.dmg"},
  };
  for (const auto& r : rows) EXPECT_EQ(kova_desktop::join_path(r.left, "KOVA.dmg"), r.joined) << r.left;
}

TEST_F(installer, downloads_the_image_then_opens_it_once) {
  const fs::path image = m_downloads / "KOVA.dmg";
  testing::internal::CaptureStderr();
  const result<void> r = kova_desktop::install_blocking(url_of(s_site->origin()), curl_and_opener());
  const std::string stderr_text = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.has_value()) << r.error().message;

  EXPECT_EQ(read_file(image), s_site->image());
  const auto opened = opener_calls();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::vector<std::string>{image.string()});
  EXPECT_EQ(opener_saw(), s_site->image()) << "the opener ran before the download was complete";
  // Nothing on standard error, and the lock file is gone again.
  EXPECT_EQ(stderr_text, "");
  EXPECT_EQ(entries(m_downloads), std::vector<std::string>{"KOVA.dmg"});

  // The request carries nothing of a session.
  const auto headers = s_site->request_headers();
  ASSERT_FALSE(headers.empty());
  for (const auto& name : headers.back()) {
    EXPECT_NE(name, "cookie");
    EXPECT_NE(name, "authorization");
  }
}

TEST_F(installer, a_second_download_replaces_the_image) {
  const fs::path image = m_downloads / "KOVA.dmg";
  std::ofstream(image) << "an older image, longer than nothing";
  const result<void> r = kova_desktop::install_blocking(url_of(s_site->origin() + "/app"), curl_and_opener());
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(read_file(image), s_site->app_image());
}

TEST_F(installer, the_command_resolves_the_application_url_and_keeps_its_path) {
  // White space and trailing slashes go; the path stays.
  set_env("KOVA_DESKTOP_URL", "  " + s_site->origin() + "/app///\t");
  const result<void> r = run_command(curl_and_opener());
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(read_file(m_downloads / "KOVA.dmg"), s_site->app_image());
  EXPECT_EQ(opener_calls().size(), 1u);
}

TEST_F(installer, the_command_reports_failures_as_values) {
  set_env("KOVA_DESKTOP_URL", "HTTPS://app.kova.app");
  const result<void> r = run_command({k_record_downloader, k_record_opener});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "unsupported url");
  EXPECT_TRUE(downloader_calls().empty());
}

std::thread refusing_launcher(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST_F(installer, no_thread_for_the_installation_is_an_error_text) {
  // A fresh runtime whose blocking pool has no thread yet, then a system that has none to give.
  webshell::async::shutdown();
  (void)webshell::async::executor();
  webshell::async::detail::set_thread_launcher(refusing_launcher);
  set_env("KOVA_DESKTOP_URL", s_site->origin());
  const result<void> r = run_command({k_record_downloader, k_record_opener});
  webshell::async::detail::set_thread_launcher(nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "unable to start installer thread");
  EXPECT_TRUE(downloader_calls().empty());
}

TEST_F(installer, urls_without_an_http_scheme_start_nothing) {
  const char* urls[] = {
      "HTTPS://app.kova.app/download/KOVA.dmg",
      "https:/download/KOVA.dmg",  // what "https://" alone becomes
      "Http://app.kova.app/download/KOVA.dmg",
      " http://app.kova.app/download/KOVA.dmg",
      "ftp://app.kova.app/download/KOVA.dmg",
      "/download/KOVA.dmg",
      "http:/",
      "https:/",
      "",
  };
  for (const char* url : urls) {
    const result<void> r = kova_desktop::install_blocking(url, {k_record_downloader, k_record_opener});
    ASSERT_FALSE(r.has_value()) << url;
    EXPECT_EQ(r.error().message, "unsupported url") << url;
  }
  EXPECT_TRUE(downloader_calls().empty());
  EXPECT_TRUE(opener_calls().empty());
  EXPECT_TRUE(entries(m_downloads).empty());
}

TEST_F(installer, the_downloader_gets_exactly_its_arguments) {
  // The shortest URLs that pass the scheme test; the stand-in fails, so nothing is opened.
  set_env("KOVA_STANDIN_DOWNLOADER_EXIT", "1");
  for (const std::string url : {"http://", "https://", "http://a b/$(x);*"}) {
    const result<void> r = kova_desktop::install_blocking(url, {k_record_downloader, k_record_opener});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "download failed") << url;
  }
  const std::string path = (m_downloads / "KOVA.dmg").string();
  const auto calls = downloader_calls();
  ASSERT_EQ(calls.size(), 3u);
  using args = std::vector<std::string>;
  EXPECT_EQ(calls[0], (args{"-fsSL", "--retry", "2", "-o", path, "http://"}));
  EXPECT_EQ(calls[1], (args{"-fsSL", "--retry", "2", "-o", path, "https://"}));
  EXPECT_EQ(calls[2], (args{"-fsSL", "--retry", "2", "-o", path, "http://a b/$(x);*"}));
  EXPECT_TRUE(opener_calls().empty());
}

TEST_F(installer, http_errors_and_dropped_connections_are_download_failed) {
  struct row {
    const char* name;
    std::string app_url;
  };
  const row rows[] = {
      {"404", s_site->origin() + "/missing"},
      {"dropped mid-body", s_site->origin() + "/drop"},
  };
  for (const auto& r : rows) {
    const result<void> got = kova_desktop::install_blocking(url_of(r.app_url), curl_and_opener());
    ASSERT_FALSE(got.has_value()) << r.name;
    EXPECT_EQ(got.error().message, "download failed") << r.name;
  }
  EXPECT_TRUE(opener_calls().empty());
  // -f keeps the 404 page out of the image; the partial body is whatever curl left.
  EXPECT_NE(read_file(m_downloads / "KOVA.dmg"), s_site->image());
}

TEST_F(installer, an_opener_that_fails_leaves_the_image_in_place) {
  set_env("KOVA_STANDIN_OPENER_EXIT", "1");
  const result<void> r = kova_desktop::install_blocking(url_of(s_site->origin()), curl_and_opener());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "open failed");
  EXPECT_EQ(opener_calls().size(), 1u);
  EXPECT_EQ(read_file(m_downloads / "KOVA.dmg"), s_site->image());
}

TEST_F(installer, programs_that_cannot_start_give_the_system_error_text) {
  const std::string missing = "/nonexistent/kova/program";
  const std::string url = url_of(s_site->origin());

  const result<void> no_downloader = kova_desktop::install_blocking(url, {missing, k_record_opener});
  ASSERT_FALSE(no_downloader.has_value());
  EXPECT_EQ(no_downloader.error().message, "No such file or directory (os error 2)");
  EXPECT_TRUE(opener_calls().empty());

  const result<void> no_opener = kova_desktop::install_blocking(url, {k_curl, missing});
  ASSERT_FALSE(no_opener.has_value());
  EXPECT_EQ(no_opener.error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(m_downloads / "KOVA.dmg"), s_site->image());
}

// Where the image goes, for each shape of HOME and TMPDIR. The stand-in downloader records the
// path it was given and fails, so nothing is written anywhere.
TEST_F(installer, chooses_downloads_or_the_temporary_directory) {
  struct row {
    const char* name;
    std::function<void(installer&)> arrange;
    std::function<std::string(installer&)> expected_path;
  };
  const auto in_downloads = [](installer& t) { return (t.m_downloads / "KOVA.dmg").string(); };
  const auto in_tmp = [](installer& t) { return (t.m_tmp / "KOVA.dmg").string(); };
  const row rows[] = {
      {"Downloads exists", [](installer&) {}, in_downloads},
      {"HOME unset", [](installer&) { set_env("HOME", std::nullopt); }, in_tmp},
      {"Downloads missing", [](installer& t) { fs::remove(t.m_downloads); }, in_tmp},
      {"Downloads a regular file",
       [](installer& t) {
         fs::remove(t.m_downloads);
         std::ofstream(t.m_downloads) << "not a directory";
       },
       in_tmp},
      {"Downloads a symbolic link to a directory",
       [](installer& t) {
         fs::remove(t.m_downloads);
         fs::create_directory(t.m_root / "elsewhere");
         fs::create_directory_symlink(t.m_root / "elsewhere", t.m_downloads);
       },
       in_downloads},
      {"Downloads a dangling symbolic link",
       [](installer& t) {
         fs::remove(t.m_downloads);
         fs::create_directory_symlink(t.m_root / "nowhere", t.m_downloads);
       },
       in_tmp},
      {"HOME ends in a slash", [](installer& t) { set_env("HOME", t.m_home.string() + "/"); }, in_downloads},
      {"TMPDIR ends in a slash",
       [](installer& t) {
         set_env("HOME", std::nullopt);
         set_env("TMPDIR", t.m_tmp.string() + "/");
       },
       in_tmp},
      {"TMPDIR unset too",
       [](installer&) {
         set_env("HOME", std::nullopt);
         set_env("TMPDIR", std::nullopt);
       },
       [](installer&) { return std::string("/tmp/KOVA.dmg"); }},
      {"TMPDIR empty",
       [](installer&) {
         set_env("HOME", std::nullopt);
         set_env("TMPDIR", "");
       },
       [](installer&) { return std::string("KOVA.dmg"); }},
  };
  set_env("KOVA_STANDIN_DOWNLOADER_EXIT", "1");
  const std::string home = m_home.string();
  const std::string tmp = m_tmp.string();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    set_env("HOME", home);
    set_env("TMPDIR", tmp);
    fs::remove_all(m_downloads);
    fs::create_directories(m_downloads);
    fs::remove(m_root / "downloader.log");
    r.arrange(*this);

    const std::string expected = r.expected_path(*this);
    const result<void> got =
        kova_desktop::install_blocking("http://127.0.0.1:9/x", {k_record_downloader, k_record_opener});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "download failed");
    const auto calls = downloader_calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 6u);
    EXPECT_EQ(calls[0][4], expected);
  }
}

TEST_F(installer, a_download_path_that_is_not_utf8_starts_nothing) {
  // A HOME whose Downloads exists but whose name is not UTF-8, and a TMPDIR of such bytes.
  const std::string bad_home = m_root.string() + "/h\xFF\xFEme";
  fs::create_directories(fs::path(bad_home) / "Downloads");
  struct row {
    const char* name;
    std::optional<std::string> home;
    std::optional<std::string> tmpdir;
  };
  const row rows[] = {
      {"HOME", bad_home, m_tmp.string()},
      {"TMPDIR", std::nullopt, m_root.string() + "/t\xC0\xAFmp"},  // an overlong "/"
  };
  const std::size_t requests_before = s_site->request_headers().size();
  for (const auto& r : rows) {
    set_env("HOME", r.home);
    set_env("TMPDIR", r.tmpdir);
    const result<void> got = kova_desktop::install_blocking(url_of(s_site->origin()), curl_and_opener());
    ASSERT_FALSE(got.has_value()) << r.name;
    EXPECT_EQ(got.error().message, "bad download path") << r.name;
  }
  EXPECT_TRUE(entries(fs::path(bad_home) / "Downloads").empty());
  EXPECT_TRUE(opener_calls().empty());
  EXPECT_EQ(s_site->request_headers().size(), requests_before) << "a download started";
}

TEST_F(installer, an_image_path_owned_by_someone_else_is_refused) {
  const fs::path image = m_downloads / "KOVA.dmg";
  std::ofstream(image) << "planted";
  if (::geteuid() != 0 || ::chown(image.c_str(), 65534, 65534) != 0) {
    GTEST_SKIP() << "needs to hand a file to another user";
  }
  const result<void> r = kova_desktop::install_blocking(url_of(s_site->origin()), curl_and_opener());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "bad download path");
  EXPECT_EQ(read_file(image), "planted");
  EXPECT_TRUE(opener_calls().empty());
}

// Lets a stand-in downloader past its gate FIFO and waits for the call running it, once.
class gate_keeper {
 public:
  gate_keeper(fs::path gate, std::thread& call) : m_gate(std::move(gate)), m_call(call) {}
  gate_keeper(const gate_keeper&) = delete;
  gate_keeper& operator=(const gate_keeper&) = delete;
  ~gate_keeper() { release(); }
  void release() {
    if (!m_call.joinable()) return;
    std::ofstream(m_gate) << "go\n";  // opening blocks until the downloader reads
    m_call.join();
  }

 private:
  fs::path m_gate;
  std::thread& m_call;
};

// Two installations at once: the first one's downloader is held mid-download by the test, and
// every other attempt meanwhile, from this process or another, is refused without starting a
// downloader. Nothing here depends on timing: the stand-in reports through a FIFO that it runs,
// and only continues when the test writes to a second FIFO.
TEST_F(installer, overlapping_installations_never_download_together) {
  const fs::path started = m_root / "started.fifo";
  const fs::path gate = m_root / "gate.fifo";
  ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  set_env("KOVA_STANDIN_STARTED", started.string());
  set_env("KOVA_STANDIN_GATE", gate.string());
  const installer_programs blocking{k_blocking_downloader, k_record_opener};
  const std::string url = url_of(s_site->origin());

  std::promise<result<void>> first_reply;
  std::future<result<void>> first = first_reply.get_future();
  std::thread first_call([&] { first_reply.set_value(kova_desktop::install_blocking(url, blocking)); });

  // Returns once the first downloader is running (and holds the download path).
  std::string line;
  std::getline(std::ifstream(started), line);
  // From here on the first call ends whatever happens below: a failed assertion must not leave
  // its downloader waiting at the gate for ever.
  gate_keeper keeper(gate, first_call);
  ASSERT_EQ(line, "started");

  // Later attempts get a downloader that does not wait: should one start, it shows in the log
  // instead of hanging the test.
  const installer_programs recording{k_record_downloader, k_record_opener};

  // The same process.
  const result<void> second = kova_desktop::install_blocking(url, recording);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message, kova_desktop::k_busy_text);

  // Another process, which shares nothing with this one but the download path.
  const fs::path probe_out = m_root / "probe.out";
  const auto probe = support::run_and_wait(KOVA_INSTALLER_PROBE,
                                           {url, k_record_downloader, k_record_opener, probe_out.string()});
  ASSERT_TRUE(probe.has_value()) << probe.error().message;
  EXPECT_TRUE(probe->success());
  EXPECT_EQ(read_file(probe_out), std::string(kova_desktop::k_busy_text));

  EXPECT_EQ(downloader_calls().size(), 1u) << "a second downloader started during the first download";

  keeper.release();
  const result<void> first_result = first.get();
  ASSERT_TRUE(first_result.has_value()) << first_result.error().message;
  EXPECT_EQ(opener_calls().size(), 1u);

  // Once the first has ended, the next one may run.
  const auto after = support::run_and_wait(KOVA_INSTALLER_PROBE,
                                           {url, k_record_downloader, k_record_opener, probe_out.string()});
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(read_file(probe_out), "ok");
  EXPECT_EQ(downloader_calls().size(), 2u);
  EXPECT_EQ(entries(m_downloads), std::vector<std::string>{"KOVA.dmg"}) << "the lock file was left behind";
}

TEST_F(installer, a_lock_left_by_a_dead_process_does_not_block) {
  // A lock file that an installation which died left behind: present, but nobody holds it.
  std::ofstream(m_downloads / ".KOVA.dmg.lock") << "";
  const result<void> r = kova_desktop::install_blocking(url_of(s_site->origin()), curl_and_opener());
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(entries(m_downloads), std::vector<std::string>{"KOVA.dmg"});
}

}  // namespace
