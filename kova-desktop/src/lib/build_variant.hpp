// What differs between the shipped program and its test build. Each build links exactly one of
// build_release.cpp and build_test.cpp.
#pragma once

#include <string>
#include <vector>

#include "installer.hpp"
#include "webshell/app.hpp"

namespace kova_desktop {

// The installer's programs and limits: the system's downloader and opener in the shipped program.
[[nodiscard]] installer_options build_installer_options();

// The program that hands links out to the desktop: the system's opener in the shipped program.
[[nodiscard]] std::string build_link_opener();

// Whether the engine's made-up camera and microphone stand in for real devices: never in the
// shipped program.
[[nodiscard]] bool build_made_up_capture_devices();

// Initialization scripts added after the desktop marker script: none in the shipped program.
[[nodiscard]] std::vector<webshell::init_script> build_extra_init_scripts();

}  // namespace kova_desktop
