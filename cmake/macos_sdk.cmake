# macOS: the SDK the build compiles against, checked before anything else is configured. The
# backend calls -[NSApplication activate] on macOS 14 and later (behind @available, so the app still
# runs on macOS 11), and only the macOS 14 SDK declares it: the build needs that SDK or a newer one,
# which comes with Xcode 15 or later (or its command-line tools), and Xcode 15 runs on macOS 13.5 or
# later. An older SDK would otherwise fail deep into the build on an unknown selector.
if(NOT APPLE)
  return()
endif()
set(KOVA_MACOS_SDK_MINIMUM 14.0)

# CMAKE_OSX_SYSROOT is the SDK's directory (CMake sets it to the newest SDK of the selected Xcode),
# a name such as "macosx", or empty (the compiler's default SDK): xcrun finds the directory then.
set(_kova_sdk "${CMAKE_OSX_SYSROOT}")
if(NOT IS_DIRECTORY "${_kova_sdk}")
  set(_kova_sdk_name "${CMAKE_OSX_SYSROOT}")
  if(_kova_sdk_name STREQUAL "")
    set(_kova_sdk_name macosx)
  endif()
  execute_process(COMMAND xcrun --sdk "${_kova_sdk_name}" --show-sdk-path
                  OUTPUT_VARIABLE _kova_sdk OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
# The version from the SDK's own SDKSettings.json (which clang reads too), else from xcrun.
set(_kova_sdk_version "")
if(EXISTS "${_kova_sdk}/SDKSettings.json")
  file(READ "${_kova_sdk}/SDKSettings.json" _kova_sdk_settings)
  string(JSON _kova_sdk_version ERROR_VARIABLE _kova_json_error GET "${_kova_sdk_settings}" Version)
  if(_kova_json_error)
    set(_kova_sdk_version "")
  endif()
endif()
if(_kova_sdk_version STREQUAL "" AND NOT _kova_sdk STREQUAL "")
  execute_process(COMMAND xcrun --sdk "${_kova_sdk}" --show-sdk-version
                  OUTPUT_VARIABLE _kova_sdk_version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

string(CONCAT _kova_sdk_needs
    "KOVA desktop is built with the macOS ${KOVA_MACOS_SDK_MINIMUM} SDK or newer, which comes with Xcode 15 or "
    "later or its command-line tools (Xcode 15 needs macOS 13.5 or later on the building Mac). Install it "
    "(xcode-select --install, or Xcode from the App Store), select it with xcode-select --switch if several "
    "are installed, and configure a new build directory. The app is still built for macOS 11 and later "
    "(CMAKE_OSX_DEPLOYMENT_TARGET); only the SDK has to be new.")
if(_kova_sdk_version STREQUAL "")
  message(FATAL_ERROR "Cannot tell which macOS SDK this build would use (CMAKE_OSX_SYSROOT is "
                      "'${CMAKE_OSX_SYSROOT}'; no SDKSettings.json, and xcrun gave no version). ${_kova_sdk_needs}")
elseif(_kova_sdk_version VERSION_LESS KOVA_MACOS_SDK_MINIMUM)
  message(FATAL_ERROR "The macOS SDK in ${_kova_sdk} is version ${_kova_sdk_version}, too old: "
                      "${_kova_sdk_needs}")
endif()
message(STATUS "macOS SDK ${_kova_sdk_version}: ${_kova_sdk}")
