// The compiled-in access policy as the bridge applies it: which callers may run which commands.
#include <gtest/gtest.h>

#include "generated_app.hpp"
#include "webshell/context.hpp"

namespace {

// One table row: a command and its caller go in, `admitted` is the expected verdict, and `why`
// serves only to label a failure.
struct decision {
  const char* command;
  // True stands for the asset origin; the rows that set it leave `url` empty, so the verdict there
  // rests on this flag.
  bool local;
  const char* url;
  const char* window;
  bool admitted;
  const char* why;
};

// Builds the context once from the compiled-in application, so the table runs against the
// generated policy itself and not a copy written for the test.
class policy_decisions : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto ctx = webshell::build_context(kova_desktop::k_generated_app);
    // A fatal assertion returns from this function, so a failed build is never dereferenced below
    // and `s_context` stays null.
    ASSERT_TRUE(ctx.has_value()) << ctx.error().message;
    // Lives on the heap because it must outlast this function; TearDownTestSuite deletes it, which
    // does nothing if the pointer is still null.
    s_context = new webshell::context(std::move(*ctx));
  }
  static void TearDownTestSuite() { delete s_context; }
  // Turns a row into a caller. The window name fills both remaining fields, so no row can tell
  // those two apart.
  static bool admits(const decision& d) {
    webshell::caller who{{d.local, d.url}, d.window, d.window};
    return s_context->policy.admits(d.command, who);
  }
  static inline webshell::context* s_context = nullptr;
};

TEST_F(policy_decisions, origins_windows_and_names) {
  constexpr const char* k_cmd = "install_desktop_update";
  const decision cases[] = {
      {k_cmd, false, "https://app.kova.app/", "main", true, "the production host"},
      {k_cmd, false, "https://app.kova.app/any/path?q=1#frag", "main", true, "any path, query and fragment"},
      {k_cmd, false, "https://app.kova.app:443/", "main", true, "the default port is no port"},
      {k_cmd, false, "https://www.kova.app/x", "main", true, "the www host"},
      {k_cmd, false, "https://beta.kova.app/", "main", true, "a name below the production domain"},
      {k_cmd, false, "https://a.b.kova.app/", "main", true, "a deeper name below the domain"},
      {k_cmd, false, "http://127.0.0.1:8080/x", "main", true, "loopback over http, any port"},
      {k_cmd, false, "http://localhost:5173/", "main", true, "localhost over http"},
      {k_cmd, false, "http://localhost/", "main", true, "localhost on the default port"},
      {k_cmd, true, "", "main", true, "the asset origin"},
      {k_cmd, false, "https://kova.app/", "main", false, "the bare production domain"},
      {k_cmd, false, "http://app.kova.app/", "main", false, "the production host over http"},
      {k_cmd, false, "https://app.kova.app:8443/", "main", false, "another port"},
      {k_cmd, false, "https://127.0.0.1:8080/", "main", false, "loopback over https"},
      {k_cmd, false, "https://localhost:5173/", "main", false, "localhost over https"},
      {k_cmd, false, "http://127.0.0.2:8080/", "main", false, "another loopback address"},
      {k_cmd, false, "https://app.kova.app.evil.example/", "main", false, "the host as a prefix"},
      {k_cmd, false, "https://evilkova.app/", "main", false, "the domain as a suffix without a dot"},
      {k_cmd, false, "https://app.kova.app@evil.example/", "main", false, "userinfo, not the host"},
      {k_cmd, false, "https://kova.app.evil.example/", "main", false, "a lookalike domain"},
      {k_cmd, false, "data:text/html,x", "main", false, "a data URL"},
      {k_cmd, false, "", "main", false, "no committed document"},
      {k_cmd, false, "https://app.kova.app/", "other", false, "a window that is not main"},
      {k_cmd, true, "", "other", false, "the asset origin in a window that is not main"},
      {"Install_desktop_update", false, "https://app.kova.app/", "main", false, "case differs"},
      {"install_desktop_update ", false, "https://app.kova.app/", "main", false, "a trailing blank"},
      {"install_desktop_updates", false, "https://app.kova.app/", "main", false, "a suffix"},
      {"install_desktop", false, "https://app.kova.app/", "main", false, "a prefix"},
      {"app.name", false, "http://127.0.0.1:1/", "main", true, "the application module's default set"},
      {"app.default_window_icon", true, "", "main", true, "the application module from the asset origin"},
      {"app.name", false, "http://127.0.0.2:1/", "main", false, "built-ins follow the same policy"},
      {"app.exit", false, "https://app.kova.app/", "main", false, "not in any granted set"},
  };
  for (const auto& d : cases) {
    EXPECT_EQ(admits(d), d.admitted) << d.why << ": " << d.command << " from "
                                     << (d.local ? "asset origin" : d.url) << " in window " << d.window;
  }
}

}  // namespace
