// What the programs the shell starts find in their environment: the one the shell was started
// with, not what the shell set for itself (where the machine has no GPU it chooses the toolkit's
// cairo renderer through GSK_RENDERER, for its own process only).
#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "harness.hpp"

namespace e2e {
namespace {

// A renderer the user chose reaches the child as it was; without one, the child has what this
// test's own environment has (normally nothing).
std::string expected_renderer(const std::map<std::string, std::string>& env) {
  if (const auto it = env.find("GSK_RENDERER"); it != env.end()) return it->second;
  const char* ours = std::getenv("GSK_RENDERER");
  return ours != nullptr ? ours : "unset";
}

const std::map<std::string, std::string> k_user_choices[] = {
    {},
    {{"GSK_RENDERER", "gl"}},
    {{"GSK_RENDERER", "cairo"}},
};

// The opener of links that leave the window (the desktop's xdg-open).
TEST(child_environment, the_link_opener_gets_the_renderer_the_program_was_started_with) {
  for (const auto& choice : k_user_choices) {
    const std::string expected = expected_renderer(choice);
    SCOPED_TRACE("GSK_RENDERER in the child: " + expected);
    page_server page;
    page.page("/", "<!DOCTYPE html><title>t</title>" + report_script(page.origin()) +
                       "<a id=go target=_blank href='/elsewhere'>elsewhere</a>"
                       "<script>document.getElementById('go').focus(); report('ready', true);</script>");
    const std::string dir = make_temp_dir("opener-env");
    const std::string log = dir + "/renderer.log";
    const std::string opener =
        write_standin(dir + "/opener", "printf '%s\\n' \"${GSK_RENDERER-unset}\" >> '" + log + "'\n");
    auto env = choice;
    env["KOVA_TEST_LINK_OPENER"] = opener;
    app_process app(launch_options{page.origin() + "/", env, true});
    ASSERT_TRUE(page.reports().wait_tag("ready")) << app.stderr_text();
    auto window = find_window(app.pid(), "KOVA");
    ASSERT_TRUE(window);
    send_keys(*window, "Return");
    ASSERT_TRUE(eventually([&] { return !read_file(log).empty(); })) << app.stderr_text();
    EXPECT_EQ(read_file(log), expected + "\n");
  }
}

}  // namespace
}  // namespace e2e
