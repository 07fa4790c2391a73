# Asio: one version for every build. The Linux build, the macOS build and the macOS compile check
# (tests/maccheck) all compile the copy in third_party/asio (see its README); the version it must be
# is named here and nowhere else, and any other version stops the configuration.
set(KOVA_ASIO_VERSION 1.22.1)
set(KOVA_ASIO_INCLUDE_DIR "${PROJECT_SOURCE_DIR}/third_party/asio/include"
    CACHE INTERNAL "Asio's headers: the copy in third_party/asio")

set(_kova_asio_header "${KOVA_ASIO_INCLUDE_DIR}/asio/version.hpp")
if(NOT EXISTS "${_kova_asio_header}")
  message(FATAL_ERROR "Asio ${KOVA_ASIO_VERSION} is expected in ${KOVA_ASIO_INCLUDE_DIR}, which has no "
                      "asio/version.hpp: the copy in third_party/asio is incomplete")
endif()
file(STRINGS "${_kova_asio_header}" _kova_asio_line REGEX "^#define ASIO_VERSION [0-9]+")
if(NOT _kova_asio_line MATCHES "ASIO_VERSION ([0-9]+)")
  message(FATAL_ERROR "${_kova_asio_header} defines no ASIO_VERSION")
endif()
# ASIO_VERSION is major * 100000 + minor * 100 + patch.
math(EXPR _kova_asio_major "${CMAKE_MATCH_1} / 100000")
math(EXPR _kova_asio_minor "${CMAKE_MATCH_1} / 100 % 1000")
math(EXPR _kova_asio_patch "${CMAKE_MATCH_1} % 100")
set(_kova_asio_found "${_kova_asio_major}.${_kova_asio_minor}.${_kova_asio_patch}")
if(NOT _kova_asio_found VERSION_EQUAL KOVA_ASIO_VERSION)
  message(FATAL_ERROR "Asio ${_kova_asio_found} found in ${KOVA_ASIO_INCLUDE_DIR}, but the project is built "
                      "with Asio ${KOVA_ASIO_VERSION} only: its coroutine support differs between releases, and "
                      "the Linux build, the macOS build and the macOS compile check must agree. To move to "
                      "another release, change KOVA_ASIO_VERSION in cmake/asio.cmake together with the copy.")
endif()
message(STATUS "Asio ${_kova_asio_found}: ${KOVA_ASIO_INCLUDE_DIR}")

# Asio 1.22 recognises clang's coroutines only by the Coroutines TS macro (__cpp_coroutines) and
# <experimental/coroutine>, which clang and libc++ 17 removed (Xcode 16's compiler has neither); it
# would then leave out awaitable, co_spawn with coroutines and use_awaitable. Every compiler the
# project supports has C++20 coroutines, so the support is stated instead of detected. Asio's
# configuration detects nothing when the macro is already defined.
add_compile_definitions(ASIO_HAS_CO_AWAIT=1)
