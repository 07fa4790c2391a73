// The drawing choice for a machine without a GPU (drawing.hpp).
#include "common/drawing.hpp"

#include <string_view>

namespace webshell::detail {
namespace {

// Whether the comma- or space-separated `list` names an option for which `pick` holds.
template <class Pick>
bool names_option(std::string_view list, Pick pick) {
  while (!list.empty()) {
    const auto end = list.find_first_of(", :;");
    if (pick(list.substr(0, end))) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

drawing_choice choose_drawing(bool render_node, const environment_lookup& env) {
  if (render_node) return {};
  drawing_choice choice;
  const auto debug = env("GDK_DEBUG").value_or("");
  const auto disable = env("GDK_DISABLE").value_or("");
  const bool gl_chosen = names_option(debug, [](std::string_view o) { return o.starts_with("gl-"); }) ||
                         names_option(disable, [](std::string_view o) { return o.starts_with("gl"); });
  // Compositing on the CPU hands every frame to the toolkit as a texture, which GL draws at the
  // page's rate and cairo, copying it, does not: that choice keeps GL.
  const bool cpu_compositing = env("WEBKIT_SKIA_ENABLE_CPU_RENDERING") == "1";
  choice.toolkit_cairo = !env("GSK_RENDERER") && !gl_chosen && !cpu_compositing;
  choice.engine_compositing_off = !cpu_compositing;
  return choice;
}

}  // namespace webshell::detail
