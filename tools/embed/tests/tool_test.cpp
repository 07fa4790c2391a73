// The built kova-embed program run on small sources (fixtures/): what it writes for a valid one, and
// that every bad one fails the build with a message naming the file and the fault.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable. It has to stay outside the unnamed
// namespace, where the name would get internal linkage and no longer refer to the C library's
// variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string rather than an
// error, so a missing output shows up as a failed search in the calling test.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return std::move(buffer).str();
}

struct run_result {
  // Stays -1 when the program could not be started, which matches none of the codes the tests
  // expect (0, 1 and 2).
  int exit_code = -1;
  std::string output;  // standard output and error together
};

// Runs kova-embed with `args`, its output captured in a file (no shell: an argument vector).
run_result run_embed(const std::vector<std::string>& args, const fs::path& log) {
  // Owns the argument text that argv points into. It must be complete before the first pointer is
  // taken, because growing the vector can move the strings, and it must outlive the spawn call.
  std::vector<std::string> argv_storage{KOVA_EMBED_PROGRAM};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  // posix_spawn finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added: descriptor 1 is opened on the log,
  // then 2 becomes a copy of it. The other way round, standard error would go to the test's own
  // output. O_TRUNC lets a later run reuse the same log without keeping old text.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  run_result result;
  // posix_spawn returns the error number itself instead of setting errno, so the result is what
  // gets reported below.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.output = "posix_spawn failed: " + std::to_string(spawned);
    return result;
  }
  int status = 0;
  // A signal can interrupt the wait before the child has ended; without the retry, status would
  // still be 0 and read as a successful exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal gets 128 plus the signal number, as in a shell: signal 11 gives
  // 139, which cannot be taken for a refusal (1) or a usage error (2).
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = read_file(log);
  return result;
}

// Gives each test its own new directory for the log and the generated files. That is why a file
// missing after a run proves that the run did not write it.
class embed_tool : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so it needs a modifiable string,
    // and m_out can be set only after the call.
    std::string pattern = (fs::temp_directory_path() / "kova-embed-run-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_out = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw for file system errors, so a failed clean-up
    // does not fail the test.
    fs::remove_all(m_out, ec);
  }
  // Passes a complete set of arguments, so what varies is the manifest and the origin. The output
  // paths are the same for all calls in a test, which the test of an unchanged second run depends
  // on.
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
  EXPECT_NE(source.find("{.command = \"install_desktop_update\"sv"), std::string::npos) << source;
  // The fixture directory is known at build time of the test, so finding it in the generated text
  // would mean the output depends on where the sources are checked out.
  EXPECT_EQ(source.find(KOVA_EMBED_FIXTURES), std::string::npos) << "no absolute source paths in the output";

  // A second run with the same sources leaves both files as they are, so nothing recompiles.
  const auto written = fs::last_write_time(m_out / "app.cpp");
  ASSERT_EQ(run(fixture("valid")).exit_code, 0);
  EXPECT_EQ(fs::last_write_time(m_out / "app.cpp"), written);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores; the fixture is a directory name and may hold hyphens.
struct refusal_case {
  std::string_view name;
  std::string_view fixture;
  std::string_view origin;
  // Each part is searched for on its own, so their order is not checked. A message with a
  // machine-dependent path in the middle is split around it, as with "bundle.icon[0]: " and
  // "no-such-icon.png: the file does not exist".
  std::vector<std::string_view> message_parts;  // the file and the fault
  // GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, in
  // place of a dump of the object's bytes.
  friend void PrintTo(const refusal_case& c, std::ostream* os) {
    *os << c.name << ": fixture " << c.fixture << ", origin " << c.origin;
  }
};

class embed_refusals : public embed_tool, public testing::WithParamInterface<refusal_case> {};

TEST_P(embed_refusals, fail_the_build_naming_the_file_and_the_fault) {
  const refusal_case& c = GetParam();
  const run_result r = run(fixture(c.fixture), std::string(c.origin));
  EXPECT_EQ(r.exit_code, 1) << r.output;
  // Standard output and error share one log, so this also demands that nothing is printed ahead of
  // the error.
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
        refusal_case{"no_png_for_the_default_icon",
                     "no-png",
                     "https://app.kova.app",
                     {"no-png/kova.conf.json: bundle.icon: names no PNG file for the default window icon"}},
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
        // The tool compiles each pattern with the same compiler the shell uses at start.
        refusal_case{"pattern_that_does_not_compile",
                     "bad-pattern",
                     "https://app.kova.app",
                     {"bad-pattern/capabilities/main.json: remote.urls[0]: "
                      "\"https://app.kova.app/files/(unclosed\" is not a valid URL pattern: "}},
        refusal_case{"bare_top_level_domain",
                     "valid",
                     "https://kova.app",
                     {"valid/capabilities/main.json: remote.urls[1]: ",
                      "{production_domain} would be the bare top-level domain \"app\""}},
        refusal_case{"unknown_manifest_key",
                     "unknown-key",
                     "https://app.kova.app",
                     {"unknown-key/kova.conf.json: app.security.freezePrototypes: unknown key"}},
        refusal_case{"content_security_policy",
                     "csp",
                     "https://app.kova.app",
                     {"csp/kova.conf.json: app.security.csp: must be null: the shell sends no "
                      "content-security policy"}},
        refusal_case{"domain_in_the_package_description",
                     "domain-in-description",
                     "https://app.kova.app",
                     {"domain-in-description/kova.conf.json: package.description: only {production_host} "
                      "is substituted here"}},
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

// Calls run_embed directly because run would supply a full argument list. Code 2 keeps a wrong
// command line apart from bad sources, which exit with 1. Both runs share a log, but the first
// output was already copied into its result.
TEST_F(embed_tool, refuses_usage_errors) {
  const run_result r = run_embed({"--manifest"}, m_out / "log.txt");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_NE(r.output.find("--manifest needs a value"), std::string::npos) << r.output;
  const run_result unknown = run_embed({"--manfest", "x"}, m_out / "log.txt");
  EXPECT_EQ(unknown.exit_code, 2) << unknown.output;
  EXPECT_NE(unknown.output.find("unknown argument \"--manfest\""), std::string::npos) << unknown.output;
}

}  // namespace
