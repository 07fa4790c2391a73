// The setup hook.
#include "setup.hpp"

#include <cstdio>

#include "app_url.hpp"
#include "build_variant.hpp"
#include "generated_app.hpp"
#include "marker.hpp"

namespace kova_desktop {

support::result<void> setup(webshell::app& app) {
  const std::string text = resolve_app_url();
  auto parsed = url::parse(text);
  if (!parsed) {
    // Failing here ends the hook before a window is requested, and the message quotes the rejected
    // text.
    return support::fail("bad desktop url " + text + ": " + std::string(url::to_string(parsed.error())));
  }

  // The line shows the text as resolved; the web view gets the parsed, serialized form.
  const std::string line = "[KOVA desktop] opening " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);

  webshell::window_options options;
  // The access policy's entries name the window `main`, so another label here would leave the
  // page's commands without a matching entry.
  options.label = "main";
  options.webview_label = "main";
  options.address = std::move(*parsed);
  options.title = "KOVA";
  options.width = 1280;
  options.height = 860;
  options.resizable = true;
  // The marker is queued ahead of the build's extra scripts, and frames embedded in the page do
  // not receive it.
  options.init_scripts.push_back({marker_script(k_version), /*main_frame_only=*/true});
  for (auto& extra : build_extra_init_scripts()) options.init_scripts.push_back(std::move(extra));

  auto window = app.create_window(std::move(options));
  if (!window) return tl::unexpected(window.error());
  return {};
}

}  // namespace kova_desktop
