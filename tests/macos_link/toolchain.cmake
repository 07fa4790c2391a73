# Configuring the macOS build on Linux, to read the link lines it would use (tests/macos_link):
# Darwin on Apple silicon, clang 16 for arm64-apple-macos11, and the project's check-only Darwin
# declarations (tests/maccheck/libsystem) where the SDK would be. Nothing configured with it can be
# built or linked: there is no Apple linker here, so the compiler checks compile only.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(CMAKE_SYSTEM_VERSION 20.0)  # Darwin 20: macOS 11
# No SDK: the test passes CMAKE_OSX_SYSROOT, a stand-in directory holding only the SDKSettings.json
# that the project's SDK check (cmake/macos_sdk.cmake) reads, so nothing asks xcrun for one.
if(NOT CMAKE_OSX_SYSROOT)
  message(FATAL_ERROR "toolchain.cmake: set CMAKE_OSX_SYSROOT to a stand-in SDK directory")
endif()

find_program(_kova_clang NAMES clang-16 REQUIRED)
find_program(_kova_clangxx NAMES clang++-16 REQUIRED)
find_program(_kova_ar NAMES llvm-ar-16 ar REQUIRED)
set(CMAKE_C_COMPILER "${_kova_clang}")
set(CMAKE_CXX_COMPILER "${_kova_clangxx}")
set(CMAKE_OBJCXX_COMPILER "${_kova_clangxx}")
set(CMAKE_AR "${_kova_ar}" CACHE FILEPATH "")
set(CMAKE_RANLIB "" CACHE FILEPATH "")
# CMake wants Apple's install_name_tool for Darwin; it would only run at installation, which never
# happens here.
find_program(_kova_true NAMES true REQUIRED)
set(CMAKE_INSTALL_NAME_TOOL "${_kova_true}" CACHE FILEPATH "")
foreach(lang C CXX OBJCXX)
  set(CMAKE_${lang}_COMPILER_TARGET arm64-apple-macos11)
  set(CMAKE_${lang}_COMPILER_WORKS TRUE)
endforeach()
# Checks such as FindThreads compile a static library instead of linking a program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
get_filename_component(_kova_decls "${CMAKE_CURRENT_LIST_DIR}/../maccheck" ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "-DKOVA_MACCHECK=1 -nostdlibinc -isystem ${_kova_decls}/libsystem")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
# Dependencies only from the prefix the test provides (and header-only ones from the host).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
