// How the windows are drawn on a machine without a GPU: the toolkit's renderer and the engine's
// compositing. The GTK backend asks once, before the toolkit starts.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace webshell::detail {

struct drawing_choice {
  // The toolkit draws the windows with its cairo renderer (GSK_RENDERER=cairo, for this process
  // only): on a software GL rasterizer, GTK's GL renderer compiles its shaders at a machine's first
  // start, which holds back the first window, and its process holds much more memory (the figures
  // are in bench/README.md).
  bool toolkit_cairo = false;
  // The engine paints the pages on the CPU without accelerated compositing
  // (hardware-acceleration-policy never): its compositing on a software rasterizer draws an
  // animation of many layers at a few frames per second.
  bool engine_compositing_off = false;
};

// The value of an environment variable, or nothing when it is unset.
using environment_lookup = std::function<std::optional<std::string>(const char* name)>;

// With a render node (`render_node`: /dev/dri/renderD* exists) the toolkit and the engine choose
// for themselves. Without one: no compositing and the cairo renderer, unless the user asked the
// engine to composite on the CPU (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1, which pays for heavy
// painting where there are cores for it): then the engine composites and the toolkit keeps GL,
// which draws the composited frames at the page's rate where cairo does not. Cairo neither where
// the user chose a renderer (GSK_RENDERER set, to anything) or a GL setup of the toolkit's (a gl-
// option in GDK_DEBUG, "gl" in GDK_DISABLE).
[[nodiscard]] drawing_choice choose_drawing(bool render_node, const environment_lookup& env);

}  // namespace webshell::detail
