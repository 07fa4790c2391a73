// The setup hook: opens the window `main` on the application URL.
#pragma once

#include "support/result.hpp"
#include "webshell/app.hpp"

namespace kova_desktop {

[[nodiscard]] support::result<void> setup(webshell::app& app);

}  // namespace kova_desktop
