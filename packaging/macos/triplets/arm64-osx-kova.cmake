# vcpkg triplet of the macOS build: Apple silicon, static libraries built for macOS 11 (the
# application's deployment target), release only. Static, so KOVA.app carries no library of its
# own and loads only the system's; built for 11.0, so nothing in them needs a newer macOS than the
# application does (Homebrew's bottles are built for the Mac they were made on).
set(VCPKG_TARGET_ARCHITECTURE arm64)
set(VCPKG_CRT_LINKAGE dynamic)
set(VCPKG_LIBRARY_LINKAGE static)
set(VCPKG_CMAKE_SYSTEM_NAME Darwin)
set(VCPKG_OSX_ARCHITECTURES arm64)
set(VCPKG_OSX_DEPLOYMENT_TARGET 11.0)
set(VCPKG_BUILD_TYPE release)
