// The drawing choice on a machine without a GPU: cairo and no compositing unless the user chose.
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/drawing.hpp"

namespace {

using webshell::detail::choose_drawing;

// Runs choose_drawing over a table of machines and environments and checks its two answers
// separately, because they can differ. Each row supplies whether there is a render node and a map
// standing in for the environment, which a lambda looks up, so the variables of the machine
// running the test play no part.
struct drawing_case {
  const char* what;
  bool render_node;
  std::map<std::string, std::string> env;
  bool cairo;
  // Independent of cairo: with GSK_RENDERER set to gl and no GPU, cairo is false while this stays
  // true.
  bool compositing_off;
};

TEST(choose_drawing, cairo_and_no_compositing_only_without_a_gpu_and_a_choice_of_the_users) {
  // The GDK variables hold lists, and only an entry about GL counts as a choice: "misc,gl-glx" and
  // "vulkan gl" turn cairo off, "events,misc" and "vulkan" do not.
  const drawing_case cases[] = {
      {"a GPU: the toolkit's and the engine's own choice", true, {}, false, false},
      {"a GPU, whatever the environment says",
       true,
       {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}},
       false,
       false},
      {"no GPU, nothing chosen", false, {}, true, true},
      {"no GPU, the user's renderer", false, {{"GSK_RENDERER", "gl"}}, false, true},
      {"no GPU, the user's cairo", false, {{"GSK_RENDERER", "cairo"}}, false, true},
      {"no GPU, an empty GSK_RENDERER is still the user's", false, {{"GSK_RENDERER", ""}}, false, true},
      {"no GPU, GL through GLX asked for", false, {{"GDK_DEBUG", "misc,gl-glx"}}, false, true},
      {"no GPU, GL disabled by the user", false, {{"GDK_DEBUG", "gl-disable"}}, false, true},
      {"no GPU, GL disabled by newer toolkits' variable", false, {{"GDK_DISABLE", "vulkan gl"}}, false, true},
      {"no GPU, debug options about other things", false, {{"GDK_DEBUG", "events,misc"}}, true, true},
      {"no GPU, other things disabled", false, {{"GDK_DISABLE", "vulkan"}}, true, true},
      {"no GPU, compositing on the CPU asked for: GL draws its frames",
       false,
       {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}},
       false,
       false},
      {"no GPU, CPU rendering set to something else",
       false,
       {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}},
       true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto choice = choose_drawing(c.render_node, [&](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      // Unset and empty must stay distinct: an empty GSK_RENDERER counts as the user's choice, a
      // missing one does not.
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(choice.toolkit_cairo, c.cairo);
    EXPECT_EQ(choice.engine_compositing_off, c.compositing_off);
  }
}

}  // namespace
