// The desktop update installer, end to end: the real /usr/bin/curl against a local HTTP server on
// 127.0.0.1, stand-in openers and downloaders that record how they were called, and a temporary
// HOME and TMPDIR per test. The tests change the process environment, so they live in this one
// binary, run one after another, and the fixture puts the environment back after each.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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

#include <asio/co_spawn.hpp>
#include "disk_image.hpp"
#include "installer.hpp"
#include "support/process.hpp"

#include "webshell/async.hpp"

namespace {

namespace fs = std::filesystem;
using kova_desktop::installer_options;
using support::result;

// The tests' limits: a stall of a second, and k_test_max_bytes.
installer_options options_with(std::string downloader, std::string opener) {
  installer_options o;
  o.downloader = std::move(downloader);
  o.opener = std::move(opener);
  o.stall_seconds = 1;
  o.max_bytes = 512 * 1024;
  return o;
}

// One installation with this process's claim, as the command runs it.
result<void> install(const std::string& url, const installer_options& options) {
  auto claim = kova_desktop::claim_installation();
  if (!claim) return support::fail("claim refused");
  return kova_desktop::install_blocking(*claim, url, options);
}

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
std::string make_bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned x = seed;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 16);
  }
  return bytes;
}

void put_big_endian(std::string& to, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8)
    to[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
}

// A small synthetic disk image: `size` bytes of data fork, then the 512-byte trailer naming it.
std::string make_image(std::size_t size, unsigned seed) {
  std::string trailer(512, '\0');
  trailer.replace(0, 4, "koly");
  put_big_endian(trailer, 4, 4, 4);      // version
  put_big_endian(trailer, 8, 512, 4);    // trailer size
  put_big_endian(trailer, 32, size, 8);  // data fork length (offset 0)
  return make_bytes(size, seed) + trailer;
}

const char k_html_page[] = "<!DOCTYPE html><title>KOVA</title><p>The web application's page.</p>";

// The web application's site, reduced to what the installer fetches, plus the broken and hostile
// answers the tests need. Loopback only: neither server listens on another address.
class site {
 public:
  site(const std::string& cert, const std::string& key)
      : m_image(make_image(300 * 1024, 1)),
        m_app_image(make_image(4096, 2)),
        m_tls_image(make_image(8192, 3)),
        m_tls(cert.c_str(), key.c_str()) {
    const auto serve = [this](const std::string& image) {
      return [this, &image](const httplib::Request& req, httplib::Response& res) {
        note(req);
        res.set_content(image, "application/octet-stream");
      };
    };
    m_http.Get("/download/KOVA.dmg", serve(m_image));
    m_http.Get("/app/download/KOVA.dmg", serve(m_app_image));
    // What an application URL with a query asks for: the application's page.
    m_http.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content(k_html_page, "text/html");
    });
    m_http.Get("/missing/download/KOVA.dmg", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.status = 404;
      res.set_content(k_html_page, "text/html");
    });
    // Announces the image, sends a kilobyte of it, then drops the connection.
    m_http.Get("/drop/download/KOVA.dmg", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content_provider(m_image.size(), "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset != 0) return false;
                                 sink.write(m_image.data(), 1024);
                                 return true;
                               });
    });
    // Sends a kilobyte, then nothing until the site closes.
    m_http.Get("/stall/download/KOVA.dmg", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content_provider(m_image.size(), "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0) return sink.write(m_image.data(), 1024);
                                 std::unique_lock lock(m_mutex);
                                 m_closing_changed.wait(lock, [this] { return m_closing; });
                                 return false;
                               });
    });
    // More than the tests' size limit (k_test_max_bytes): with and without a length announced.
    m_http.Get("/big-announced/download/KOVA.dmg", serve(m_big));
    m_http.Get("/big-chunked/download/KOVA.dmg", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_chunked_content_provider(
          "application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= m_big.size()) {
              sink.done();
              return true;
            }
            return sink.write(m_big.data() + offset, std::min<std::size_t>(16384, m_big.size() - offset));
          });
    });
    // Redirects. Each target would serve a valid image if it were followed.
    const auto redirect = [this](std::function<std::string()> to) {
      return [this, to](const httplib::Request& req, httplib::Response& res) {
        note(req);
        res.set_redirect(to());
      };
    };
    m_http.Get("/to-http/download/KOVA.dmg",
               redirect([this] { return http_origin() + "/download/KOVA.dmg"; }));
    m_http.Get("/to-https/download/KOVA.dmg",
               redirect([this] { return tls_origin("localhost") + "/other/download/KOVA.dmg"; }));
    m_http.Get("/to-ftp/download/KOVA.dmg",
               redirect([this] { return "ftp://127.0.0.1:" + std::to_string(m_http_port) + "/KOVA.dmg"; }));
    m_http.Get("/to-file/download/KOVA.dmg", redirect([this] {
                 std::lock_guard lock(m_mutex);
                 return "file://" + m_file_target;
               }));
    m_tls.Get("/download/KOVA.dmg", serve(m_tls_image));
    m_tls.Get("/other/download/KOVA.dmg", serve(m_tls_image));
    m_tls.Get("/to-other-host/download/KOVA.dmg",
              redirect([this] { return tls_origin("localhost") + "/other/download/KOVA.dmg"; }));
    m_tls.Get("/downgrade/download/KOVA.dmg",
              redirect([this] { return http_origin() + "/download/KOVA.dmg"; }));
    // Anything else: its path is recorded and an image served, so that every request shows.
    m_http.Get(".*", serve(m_image));

    m_http_port = m_http.bind_to_any_port("127.0.0.1");
    m_tls_port = m_tls.bind_to_any_port("127.0.0.1");
    m_http_thread = std::thread([this] {
      m_http.listen_after_bind();
      m_http_ended = true;
    });
    m_tls_thread = std::thread([this] {
      m_tls.listen_after_bind();
      m_tls_ended = true;
    });
    // stop() reaches only a server that runs: one stopped before its thread has started it would
    // then run for ever, and the destructor's join wait for it. So the site is ready once both run
    // (or have given up, when a port could not be bound). A thread's start does not stall, so this
    // wait needs no bound.
    until_running(m_http, m_http_ended);
    until_running(m_tls, m_tls_ended);
  }
  ~site() {
    {
      std::lock_guard lock(m_mutex);
      m_closing = true;
    }
    m_closing_changed.notify_all();
    // Each server runs or has ended (see the constructor): stop() ends a running one, once.
    if (!m_http_ended) m_http.stop();
    if (!m_tls_ended) m_tls.stop();
    if (m_http_thread.joinable()) m_http_thread.join();
    if (m_tls_thread.joinable()) m_tls_thread.join();
  }
  site(const site&) = delete;
  site& operator=(const site&) = delete;

  [[nodiscard]] std::string origin() const { return http_origin(); }
  [[nodiscard]] std::string http_origin() const { return "http://127.0.0.1:" + std::to_string(m_http_port); }
  [[nodiscard]] std::string tls_origin(const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(m_tls_port);
  }
  [[nodiscard]] const std::string& image() const { return m_image; }
  [[nodiscard]] const std::string& app_image() const { return m_app_image; }
  [[nodiscard]] const std::string& tls_image() const { return m_tls_image; }
  [[nodiscard]] bool listening() const { return m_http_port > 0 && m_tls_port > 0 && m_tls.is_valid(); }
  void set_file_target(std::string path) {
    std::lock_guard lock(m_mutex);
    m_file_target = std::move(path);
  }

  // Header names of every request seen so far, lower-cased.
  std::vector<std::vector<std::string>> request_headers() {
    std::lock_guard lock(m_mutex);
    return m_headers;
  }
  // Paths of every request seen so far, as the server received them.
  std::vector<std::string> request_paths() {
    std::lock_guard lock(m_mutex);
    return m_paths;
  }

 private:
  static void until_running(const httplib::Server& server, const std::atomic<bool>& ended) {
    while (!server.is_running() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  void note(const httplib::Request& req) {
    std::vector<std::string> names;
    for (const auto& [name, value] : req.headers) {
      std::string lower;
      for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      names.push_back(lower);
    }
    std::lock_guard lock(m_mutex);
    m_headers.push_back(std::move(names));
    m_paths.push_back(req.path);
  }

  std::string m_image;
  std::string m_app_image;
  std::string m_tls_image;
  std::string m_big = make_bytes(1024 * 1024, 4);
  std::string m_file_target;
  httplib::Server m_http;
  httplib::SSLServer m_tls;
  int m_http_port = -1;
  int m_tls_port = -1;
  std::thread m_http_thread;
  std::thread m_tls_thread;
  std::atomic<bool> m_http_ended = false;
  std::atomic<bool> m_tls_ended = false;
  std::mutex m_mutex;
  std::condition_variable m_closing_changed;
  bool m_closing = false;
  std::vector<std::vector<std::string>> m_headers;
  std::vector<std::string> m_paths;
};

// The size limit the tests run the downloader with: below the big bodies, above every image.
constexpr std::uint64_t k_test_max_bytes = 512 * 1024;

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
    "KOVA_STANDIN_IMAGE",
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
  // A certificate for 127.0.0.1 and localhost, made for this run and trusted by the downloader
  // through its own environment variable (the shipped program sets nothing of the kind).
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "kova_installer_tls_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    s_tls_dir = pattern;
    const std::string cert = (s_tls_dir / "cert.pem").string();
    const std::string key = (s_tls_dir / "key.pem").string();
    const auto made = support::run_and_wait(
        "/usr/bin/openssl",
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
         "/CN=KOVA installer test", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-days", "2",
         "-keyout", key, "-out", cert});
    ASSERT_TRUE(made && made->success()) << "openssl could not make the test certificate";
    ::setenv("CURL_CA_BUNDLE", cert.c_str(), 1);
    s_site = new site(cert, key);
  }
  static void TearDownTestSuite() {
    delete s_site;
    s_site = nullptr;
    ::unsetenv("CURL_CA_BUNDLE");
    std::error_code ignored;
    fs::remove_all(s_tls_dir, ignored);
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
                             "KOVA_STANDIN_STARTED", "KOVA_STANDIN_GATE", "KOVA_STANDIN_IMAGE"}) {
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

  static installer_options curl_and_opener() { return options_with(k_curl, k_record_opener); }
  static std::string url_of(const std::string& app_url) { return kova_desktop::download_url_from(app_url); }

  // Nothing but the given names in `dir`.
  static std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static site* s_site;
  static fs::path s_tls_dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
  fs::path m_root;
  fs::path m_home;
  fs::path m_downloads;
  fs::path m_tmp;
};

site* installer::s_site = nullptr;
fs::path installer::s_tls_dir;

// Runs the asynchronous command body on the shared runtime, as the command handler does.
result<void> run_command(installer_options options) {
  std::promise<result<void>> reply;
  auto answer = reply.get_future();
  auto claim = kova_desktop::claim_installation();
  if (!claim) return support::fail("claim refused");
  asio::co_spawn(webshell::async::executor(),
                 kova_desktop::install_desktop_update(std::move(*claim), std::move(options)),
                 [&reply](std::exception_ptr, result<void> r) { reply.set_value(std::move(r)); });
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
  const result<void> r = install(url_of(s_site->origin()), curl_and_opener());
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
  const result<void> r = install(url_of(s_site->origin() + "/app"), curl_and_opener());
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
  const result<void> r = run_command(options_with(k_record_downloader, k_record_opener));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "unsupported url");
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
    const result<void> r = install(url, options_with(k_record_downloader, k_record_opener));
    ASSERT_FALSE(r.has_value()) << url;
    EXPECT_EQ(r.error().message, "unsupported url") << url;
  }
  EXPECT_TRUE(downloader_calls().empty());
  EXPECT_TRUE(opener_calls().empty());
  EXPECT_TRUE(entries(m_downloads).empty());
}

// The downloader's arguments: the flags of a plain download, then the limits, then a new file
// beside the image and the URL, unsplit. The stand-in fails, so nothing is opened or kept.
TEST_F(installer, the_downloader_gets_exactly_its_arguments) {
  set_env("KOVA_STANDIN_DOWNLOADER_EXIT", "1");
  struct row {
    std::string url;
    const char* protocols;
  };
  const row rows[] = {
      {"http://", "=http,https"},
      {"https://", "=https"},
      {"http://a b/$(x);*{a,b}[1-2]", "=http,https"},
  };
  for (const auto& r : rows) {
    const result<void> got = install(r.url, options_with(k_record_downloader, k_record_opener));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "download failed") << r.url;
  }
  const auto calls = downloader_calls();
  ASSERT_EQ(calls.size(), std::size(rows));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(rows[i].url);
    using args = std::vector<std::string>;
    ASSERT_EQ(calls[i].size(), 20u);
    const args expected_head = {"-q",
                                "-fsSL",
                                "--retry",
                                "2",
                                "--globoff",
                                "--proto",
                                rows[i].protocols,
                                "--proto-redir",
                                "=https",
                                "--connect-timeout",
                                "30",
                                "--speed-limit",
                                "4096",
                                "--speed-time",
                                "1",
                                "--max-filesize",
                                "524288",
                                "-o"};
    EXPECT_EQ(args(calls[i].begin(), calls[i].begin() + 18), expected_head);
    const fs::path into = calls[i][18];
    EXPECT_EQ(into.parent_path(), m_downloads);
    EXPECT_EQ(into.filename().string().rfind(".KOVA.dmg.part.", 0), 0u) << into;
    EXPECT_EQ(calls[i][19], rows[i].url);
  }
  EXPECT_TRUE(opener_calls().empty());
  EXPECT_TRUE(entries(m_downloads).empty()) << "a partial file or the lock file was left behind";
}

// Every way a download can go wrong, each after an earlier image is in place: the call fails with
// "download failed", the opener never runs, the earlier image is byte for byte what it was, and
// nothing partial is left beside it.
TEST_F(installer, a_failed_download_leaves_the_earlier_image_and_nothing_else) {
  const fs::path image = m_downloads / "KOVA.dmg";
  const std::string earlier = make_image(2048, 9);
  // A valid image on disk that a followed file: redirect would fetch.
  const fs::path local_image = m_root / "local.dmg";
  std::ofstream(local_image, std::ios::binary) << s_site->app_image();
  s_site->set_file_target(local_image.string());
  struct row {
    const char* name;
    std::string app_url;
  };
  const row rows[] = {
      {"an error page with status 404", s_site->origin() + "/missing"},
      {"connection dropped mid-body", s_site->origin() + "/drop"},
      {"a body that stalls", s_site->origin() + "/stall"},
      {"oversize, announced", s_site->origin() + "/big-announced"},
      {"oversize, no length announced", s_site->origin() + "/big-chunked"},
      {"the application's page (a query in the application URL)", s_site->origin() + "/?view=home"},
      {"a redirect from http to http", s_site->origin() + "/to-http"},
      {"a redirect to ftp:", s_site->origin() + "/to-ftp"},
      {"a redirect to file:", s_site->origin() + "/to-file"},
      {"a redirect from https to http", s_site->tls_origin() + "/downgrade"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::ofstream(image, std::ios::binary | std::ios::trunc) << earlier;
    const result<void> got = install(url_of(r.app_url), curl_and_opener());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "download failed");
    EXPECT_EQ(read_file(image), earlier) << "the earlier image was changed";
    EXPECT_EQ(entries(m_downloads), std::vector<std::string>{"KOVA.dmg"}) << "something partial was left";
  }
  EXPECT_TRUE(opener_calls().empty());
}

// Redirects to https are followed, also to another host; the image is the one served there.
TEST_F(installer, redirects_to_https_are_followed) {
  struct row {
    const char* name;
    std::string app_url;
  };
  const row rows[] = {
      {"https to https on another host", s_site->tls_origin() + "/to-other-host"},
      {"http to https", s_site->origin() + "/to-https"},
      {"https without a redirect", s_site->tls_origin()},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(m_downloads / "KOVA.dmg");
    const result<void> got = install(url_of(r.app_url), curl_and_opener());
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(read_file(m_downloads / "KOVA.dmg"), s_site->tls_image());
  }
  EXPECT_EQ(opener_calls().size(), std::size(rows));
}

// Braces and brackets in the application URL are not patterns of several URLs: the server sees the
// path once, as it was written.
TEST_F(installer, glob_characters_reach_the_server_literally_once) {
  const std::size_t before = s_site->request_paths().size();
  const result<void> got = install(url_of(s_site->origin() + "/g{a,b}[1-2]"), curl_and_opener());
  ASSERT_TRUE(got.has_value()) << got.error().message;
  const auto paths = s_site->request_paths();
  ASSERT_EQ(paths.size(), before + 1) << "more than one request";
  EXPECT_EQ(paths.back(), "/g{a,b}[1-2]/download/KOVA.dmg");
  EXPECT_EQ(read_file(m_downloads / "KOVA.dmg"), s_site->image());
}

// What counts as a disk image: the trailer at the very end, with lengths that fit the file.
TEST(is_disk_image, only_a_file_ending_in_a_sane_trailer) {
  const std::string good = make_image(4096, 5);
  std::string wrong_version = good;
  wrong_version[good.size() - 512 + 7] = 5;
  std::string fork_too_long = good;
  put_big_endian(fork_too_long, good.size() - 512 + 32, 4097, 8);
  std::string plist_beyond = good;
  put_big_endian(plist_beyond, good.size() - 512 + 216, 4000, 8);
  put_big_endian(plist_beyond, good.size() - 512 + 224, 200, 8);
  struct row {
    const char* name;
    std::string bytes;
    bool expected;
  };
  const row rows[] = {
      {"a synthetic image", good, true},
      {"the trailer alone", good.substr(good.size() - 512), false},  // its data fork is missing
      {"cut off by a byte", good.substr(1), false},
      {"a byte after the trailer", good + "x", false},
      {"version 5", wrong_version, false},
      {"a data fork longer than the file", fork_too_long, false},
      {"a property list past the trailer", plist_beyond, false},
      {"an HTML page", std::string(k_html_page) + std::string(600, ' '), false},
      {"empty", "", false},
  };
  const fs::path file = fs::path(testing::TempDir()) / "kova_is_disk_image.bin";
  for (const auto& r : rows) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << r.bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(kova_desktop::is_disk_image(fd), r.expected) << r.name;
    ::close(fd);
  }
  fs::remove(file);
}

TEST_F(installer, an_opener_that_fails_leaves_the_image_in_place) {
  set_env("KOVA_STANDIN_OPENER_EXIT", "1");
  const result<void> r = install(url_of(s_site->origin()), curl_and_opener());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "open failed");
  EXPECT_EQ(opener_calls().size(), 1u);
  EXPECT_EQ(read_file(m_downloads / "KOVA.dmg"), s_site->image());
}

TEST_F(installer, programs_that_cannot_start_give_the_system_error_text) {
  const std::string missing = "/nonexistent/kova/program";
  const std::string url = url_of(s_site->origin());

  const result<void> no_downloader = install(url, options_with(missing, k_record_opener));
  ASSERT_FALSE(no_downloader.has_value());
  EXPECT_EQ(no_downloader.error().message, "No such file or directory (os error 2)");
  EXPECT_TRUE(opener_calls().empty());

  const result<void> no_opener = install(url, options_with(k_curl, missing));
  ASSERT_FALSE(no_opener.has_value());
  EXPECT_EQ(no_opener.error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(m_downloads / "KOVA.dmg"), s_site->image());
}

// Where the image goes, for each shape of HOME and TMPDIR. The stand-in downloader records the
// file it was given (beside the image) and fails, so nothing is kept anywhere.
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
        install("http://127.0.0.1:9/x", options_with(k_record_downloader, k_record_opener));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "download failed");
    const auto calls = downloader_calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 20u);
    // The download goes into a new file beside the image, which would then be renamed over it.
    EXPECT_EQ(fs::path(calls[0][18]).parent_path(), fs::path(expected).parent_path());
    EXPECT_FALSE(fs::exists(calls[0][18])) << "the partial file was left behind";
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
    const result<void> got = install(url_of(s_site->origin()), curl_and_opener());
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
  const result<void> r = install(url_of(s_site->origin()), curl_and_opener());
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
  std::ofstream(m_root / "image.dmg", std::ios::binary) << s_site->app_image();
  set_env("KOVA_STANDIN_IMAGE", (m_root / "image.dmg").string());
  const installer_options blocking = options_with(k_blocking_downloader, k_record_opener);
  const std::string url = url_of(s_site->origin());

  std::promise<result<void>> first_reply;
  std::future<result<void>> first = first_reply.get_future();
  std::thread first_call([&] { first_reply.set_value(install(url, blocking)); });

  // Returns once the first downloader is running (and holds the download path).
  std::string line;
  std::getline(std::ifstream(started), line);
  // From here on the first call ends whatever happens below: a failed assertion must not leave
  // its downloader waiting at the gate for ever.
  gate_keeper keeper(gate, first_call);
  ASSERT_EQ(line, "started");

  // Later attempts get a downloader that does not wait: should one start, it shows in the log
  // instead of hanging the test.
  const installer_options recording = options_with(k_record_downloader, k_record_opener);

  // The same process: refused when the command claims the installation, before anything starts.
  EXPECT_FALSE(kova_desktop::claim_installation().has_value());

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
  // Not refused: it ran (its stand-in writes nothing, so what it fetched is no image).
  EXPECT_EQ(read_file(probe_out), "download failed");
  EXPECT_EQ(downloader_calls().size(), 2u);
  EXPECT_EQ(entries(m_downloads), std::vector<std::string>{"KOVA.dmg"}) << "the lock file was left behind";
}

TEST_F(installer, a_lock_left_by_a_dead_process_does_not_block) {
  // A lock file that an installation which died left behind: present, but nobody holds it.
  std::ofstream(m_downloads / ".KOVA.dmg.lock") << "";
  const result<void> r = install(url_of(s_site->origin()), curl_and_opener());
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(entries(m_downloads), std::vector<std::string>{"KOVA.dmg"});
}

}  // namespace

namespace {

// A shell killed outright (SIGKILL: nothing of its exit path runs) leaves its downloader running.
// While that downloader could still write, every other installation is refused: the downloader
// holds the lock it inherited.
TEST_F(installer, a_downloader_left_by_a_dead_process_keeps_others_out) {
  const fs::path started = m_root / "started.fifo";
  const fs::path gate = m_root / "gate.fifo";
  ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  set_env("KOVA_STANDIN_STARTED", started.string());
  set_env("KOVA_STANDIN_GATE", gate.string());
  const std::string url = url_of(s_site->origin());
  const fs::path probe_out = m_root / "probe.out";

  const auto probe =
      support::spawn(KOVA_INSTALLER_PROBE, {url, k_blocking_downloader, k_record_opener, probe_out.string()});
  ASSERT_TRUE(probe.has_value()) << probe.error().message;
  std::string line;
  std::getline(std::ifstream(started), line);
  ASSERT_EQ(line, "started");
  ASSERT_EQ(::kill(*probe, SIGKILL), 0);
  ASSERT_TRUE(support::reap(*probe).has_value());

  // The probe is gone; its downloader waits at the gate, able to write.
  const result<void> r = install(url, options_with(k_record_downloader, k_record_opener));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, kova_desktop::k_busy_text);
  EXPECT_EQ(downloader_calls().size(), 1u) << "a second downloader started while the first could write";
  EXPECT_FALSE(fs::exists(m_downloads / "KOVA.dmg"));

  std::ofstream(gate) << "go\n";  // lets the left-behind downloader finish
}

}  // namespace
