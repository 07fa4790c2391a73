# The macOS application's link line, read on Linux (cmake -P). Configures the project with the
# cache variables of the "macos" preset and toolchain.cmake, against a dependency prefix made here
# that has the libraries in the form of CASE, generates the Ninja files without building anything,
# and checks the link line of the application's program:
#   static      every dependency as lib<name>.a: the line must name archives, the frameworks and the
#               system's libraries only (the app then loads nothing that is not on every Mac).
#   both        each as lib<name>.a and lib<name>.dylib, as a package manager installs them: the
#               archives must be chosen, with the same judgement as "static".
#   dylib_only  the dependencies as shared libraries only: the line must be found wanting, naming
#               a library that is not the system's, as a Mac build against such a prefix would be.
#   old_sdk     the static prefix, but the SDK of Xcode 14 (macOS 13.3): the configuration itself
#               must stop, saying which SDK and Xcode the build needs.
#   no_sdk      likewise with an SDK directory that tells no version (and no xcrun to ask).
# The SDK is a stand-in directory with the SDKSettings.json of a macOS 14 SDK (13.3 for old_sdk,
# none for no_sdk).
# Inputs: SOURCE_DIR, WORK_DIR, CASE, CMAKE (the cmake program), GENERATOR.
cmake_minimum_required(VERSION 3.25)
foreach(required SOURCE_DIR WORK_DIR CASE CMAKE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "link_line.cmake: ${required} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
set(_prefix "${WORK_DIR}/prefix")
file(MAKE_DIRECTORY "${_prefix}/lib/pkgconfig" "${_prefix}/include")

# The pkg-config modules the project asks for, with the libraries (and private dependencies) they
# have in ICU's, Brotli's and libpng's own .pc files.
set(_modules
  "icu-uc|icuuc|icudata|-lpthread -lm"
  "icu-i18n|icui18n|icu-uc|"
  "libbrotlicommon|brotlicommon||"
  "libbrotlidec|brotlidec|libbrotlicommon|"
  "libbrotlienc|brotlienc|libbrotlicommon|"
  "libpng|png16||-lz")
foreach(entry IN LISTS _modules)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 _module)
  list(GET entry 1 _lib)
  list(GET entry 2 _requires)
  list(GET entry 3 _private)
  set(_libs "-l${_lib}")
  if(_requires STREQUAL "icudata")
    string(APPEND _libs " -licudata")  # ICU's data library travels with icu-uc
    set(_requires "")
  endif()
  file(WRITE "${_prefix}/lib/pkgconfig/${_module}.pc"
       "prefix=${_prefix}\nlibdir=\${prefix}/lib\nincludedir=\${prefix}/include\n"
       "Name: ${_module}\nDescription: stand-in\nVersion: 99\nRequires.private: ${_requires}\n"
       "Libs: -L\${libdir} ${_libs}\nLibs.private: ${_private}\nCflags: -I\${includedir}\n")
  foreach(lib IN ITEMS ${_lib} icudata)
    if(CASE MATCHES "^(static|old_sdk|no_sdk)$")
      file(TOUCH "${_prefix}/lib/lib${lib}.a")
    elseif(CASE STREQUAL "both")
      file(TOUCH "${_prefix}/lib/lib${lib}.a" "${_prefix}/lib/lib${lib}.dylib")
    elseif(CASE STREQUAL "dylib_only")
      file(TOUCH "${_prefix}/lib/lib${lib}.dylib")
    else()
      message(FATAL_ERROR "link_line.cmake: unknown case '${CASE}'")
    endif()
  endforeach()
endforeach()

# The macos preset's cache variables, read from the presets file so the test follows it.
file(READ "${SOURCE_DIR}/CMakePresets.json" _presets)
string(JSON _count LENGTH "${_presets}" configurePresets)
math(EXPR _last "${_count} - 1")
set(_cache_args "")
foreach(i RANGE ${_last})
  string(JSON _name GET "${_presets}" configurePresets ${i} name)
  if(_name STREQUAL "macos")
    string(JSON _vars GET "${_presets}" configurePresets ${i} cacheVariables)
    string(JSON _vcount LENGTH "${_vars}")
    math(EXPR _vlast "${_vcount} - 1")
    foreach(j RANGE ${_vlast})
      string(JSON _key MEMBER "${_vars}" ${j})
      string(JSON _value GET "${_vars}" "${_key}")
      if(NOT _key MATCHES "^VCPKG_")  # vcpkg's settings name a toolchain this test replaces
        list(APPEND _cache_args "-D${_key}=${_value}")
      endif()
    endforeach()
  endif()
endforeach()
if(NOT _cache_args)
  message(FATAL_ERROR "CMakePresets.json has no macos configure preset with cache variables")
endif()

set(_sdk_version 14.0)
set(_refusal "")
if(CASE STREQUAL "old_sdk")
  set(_sdk_version 13.3)
  set(_refusal "version 13\\.3, too old: KOVA desktop is built with the macOS 14\\.0 SDK or newer, which comes with Xcode 15 or later")
elseif(CASE STREQUAL "no_sdk")
  set(_refusal "Cannot tell which macOS SDK this build would use .* KOVA desktop is built with the macOS 14\\.0 SDK or newer")
endif()
set(_sdk "${WORK_DIR}/MacOSX.sdk")
file(REMOVE_RECURSE "${_sdk}")
file(MAKE_DIRECTORY "${_sdk}")
if(NOT CASE STREQUAL "no_sdk")
  file(WRITE "${_sdk}/SDKSettings.json"
       "{\"CanonicalName\": \"macosx${_sdk_version}\", \"DisplayName\": \"macOS ${_sdk_version}\", "
       "\"Version\": \"${_sdk_version}\", \"MaximumDeploymentTarget\": \"${_sdk_version}.99\"}\n")
endif()

set(ENV{PKG_CONFIG_LIBDIR} "${_prefix}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(_build "${WORK_DIR}/build")
execute_process(
  COMMAND "${CMAKE}" -S "${SOURCE_DIR}" -B "${_build}" -G Ninja
          "--toolchain=${SOURCE_DIR}/tests/macos_link/toolchain.cmake" ${_cache_args}
          "-DCMAKE_PREFIX_PATH=${_prefix}" "-DCMAKE_OSX_SYSROOT=${_sdk}"
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(_refusal)
  if(_rc EQUAL 0)
    message(FATAL_ERROR "the macOS build configured against the SDK of case ${CASE}: the SDK check is blind")
  endif()
  string(REGEX REPLACE "[ \t\r\n]+" " " _said "${_out}")
  if(NOT _said MATCHES "${_refusal}")
    message(FATAL_ERROR "the macOS build refused the SDK of case ${CASE} without saying what it needs:\n${_out}")
  endif()
  message(STATUS "refused as expected:\n${_out}")
  return()
endif()
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "configuring the macOS build on Linux failed:\n${_out}")
endif()

# Pages may use the camera and microphone once the user allowed them: the hardened runtime keeps
# both from a program without their entitlements, and the system ends one that uses them without
# saying why in its Info.plist.
file(READ "${_build}/packaging/Info.plist" _plist)
file(READ "${SOURCE_DIR}/packaging/macos/entitlements.plist" _entitlements)
foreach(key IN ITEMS NSCameraUsageDescription NSMicrophoneUsageDescription)
  if(NOT _plist MATCHES "<key>${key}</key>[ \n]*<string>[^<]+</string>")
    message(FATAL_ERROR "Info.plist gives no ${key}")
  endif()
endforeach()
foreach(key IN ITEMS com.apple.security.device.camera com.apple.security.device.audio-input)
  if(NOT _entitlements MATCHES "<key>${key}</key>[ \n]*<true/>")
    message(FATAL_ERROR "the entitlements do not grant ${key}")
  endif()
endforeach()

# The application's program: the link statement whose output is inside KOVA.app.
file(STRINGS "${_build}/build.ninja" _ninja)
set(_link "")
set(_in_app FALSE)
foreach(line IN LISTS _ninja)
  if(line MATCHES "^build [^:]*\\.app/Contents/MacOS/[^:]*: CXX_EXECUTABLE_LINKER")
    set(_in_app TRUE)
  elseif(_in_app AND line MATCHES "^  LINK_LIBRARIES = (.*)$")
    set(_link "${CMAKE_MATCH_1}")
    break()
  elseif(line MATCHES "^build ")
    set(_in_app FALSE)
  endif()
endforeach()
if(_link STREQUAL "")
  message(FATAL_ERROR "no link statement for a program inside an .app bundle in ${_build}/build.ninja")
endif()
message(STATUS "link line of the macOS application:\n  ${_link}")

# Judge each item: archives and object files are linked in; frameworks and -l names must be the
# system's (libSystem and the libraries in every macOS's dyld shared cache the project may use).
set(_system_libs c++ c++abi z m pthread dl iconv objc System)
set(_system_frameworks AppKit WebKit Network Foundation CoreFoundation CoreServices Security UserNotifications)
separate_arguments(_items UNIX_COMMAND "${_link}")
set(_foreign "")
set(_next_framework FALSE)
foreach(item IN LISTS _items)
  if(_next_framework)
    if(NOT item IN_LIST _system_frameworks)
      list(APPEND _foreign "framework ${item}")
    endif()
    set(_next_framework FALSE)
  elseif(item STREQUAL "-framework")
    set(_next_framework TRUE)
  elseif(item MATCHES "^-framework (.*)$")
    if(NOT CMAKE_MATCH_1 IN_LIST _system_frameworks)
      list(APPEND _foreign "framework ${CMAKE_MATCH_1}")
    endif()
  elseif(item MATCHES "^-l(.*)$")
    if(NOT CMAKE_MATCH_1 IN_LIST _system_libs)
      list(APPEND _foreign "${item}")
    endif()
  elseif(item MATCHES "\\.(a|o)$")
    # linked into the program
  elseif(item MATCHES "\\.(dylib|tbd|so)$" OR item MATCHES "^/")
    list(APPEND _foreign "${item}")
  elseif(item MATCHES "^-Wl,|^-pthread$")
    # linker options
  elseif(item MATCHES "^[A-Za-z0-9_+]+$")
    if(NOT item IN_LIST _system_libs)
      list(APPEND _foreign "-l${item}")
    endif()
  else()
    list(APPEND _foreign "${item}")
  endif()
endforeach()

if(CASE STREQUAL "static" OR CASE STREQUAL "both")
  if(_foreign)
    message(FATAL_ERROR "the macOS application would load libraries that are not the system's: ${_foreign}")
  endif()
  foreach(archive IN ITEMS icuuc icui18n icudata brotlidec brotlicommon)
    if(NOT _link MATCHES "/lib${archive}\\.a")
      message(FATAL_ERROR "lib${archive}.a is not on the application's link line")
    endif()
  endforeach()
  message(STATUS "the macOS application links its dependencies statically")
else()
  if(NOT _foreign)
    message(FATAL_ERROR "with shared libraries only, the check found nothing to refuse: it is blind")
  endif()
  message(STATUS "refused as expected: ${_foreign}")
endif()
