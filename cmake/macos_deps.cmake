# macOS: the application must start on any Mac with macOS 11 or later, which has none of the
# project's libraries (ICU, Brotli; libpng and zlib in the build tool). So every library found
# through pkg-config is linked from its static archive: pkg-config answers with --static (the
# libraries an archive needs in turn), and a library name resolves to lib<name>.a only. A name with
# no archive stays a plain -l<name>; for the system's own libraries (c++, z, m, pthread) that is
# right, and for anything else the packaging step's load-command check (packaging/macos/
# check_linkage.cmake) refuses the bundle, and tests/macos_link shows it on Linux.
#
# The archives must themselves be built for macOS 11 (CMAKE_OSX_DEPLOYMENT_TARGET), which is why the
# macOS dependencies come from vcpkg with the triplet in packaging/macos/triplets (see docs/macos.md).
if(NOT APPLE)
  return()
endif()
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(PKG_CONFIG_ARGN --static)
