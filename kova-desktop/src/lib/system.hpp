// Operating-system services whose answer differs between the platforms: what the installer needs to
// open the downloaded image, and the opener the window's links use. One implementation per platform
// (system_linux.cpp, system_darwin.cpp), picked by CMake.
#pragma once

#include <optional>
#include <string>

#include "support/result.hpp"

namespace kova_desktop::system {

// Absolute path of the program that hands a file to the desktop to open with its default
// application: "/usr/bin/open" on macOS, "/usr/bin/xdg-open" on Linux (where /usr/bin/open is an
// unrelated virtual-terminal tool).
extern const char k_opener[];

// The per-user temporary directory that the system reports, if it has such a notion (macOS:
// confstr(_CS_DARWIN_USER_TEMP_DIR), without its trailing NUL; Linux: none).
[[nodiscard]] std::optional<std::string> user_temp_dir();

// Marks a file fetched from the network as downloaded, so that the system applies its checks for
// downloaded code before running anything from it (macOS: the com.apple.quarantine attribute that
// Gatekeeper reads; fails with "quarantine failed"). Linux has no such mark: succeeds doing nothing.
[[nodiscard]] support::result<void> mark_downloaded_file(const std::string& path);

}  // namespace kova_desktop::system
