// Check-only: the shared ground of libsystem/, the project's declarations of Darwin's C library
// (libSystem) for the compile check's "darwin" pass, where shared C++ code is compiled for the real
// target (arm64-apple-macos11) with LLVM's C++ library and its Apple availability rules.
//
// Written from Apple's manual pages (section 2 and 3) and the C and POSIX standards, not copied from
// an SDK. Each header declares what Darwin declares under that name and that the project's shared
// code, its third-party headers (nlohmann/json, Asio, tl::expected, ICU, Brotli, libpng) and the
// C++ library use; nothing Linux-only is here, so a call Darwin lacks fails to compile. Calls
// newer than macOS 10.x carry their availability, as in the SDK. The rule of ../sdk/kova_maccheck.h
// holds here too: each declaration is Darwin's (types, header, availability), never the form our
// code would like, and what Darwin may not have is not declared.
#pragma once

#ifndef KOVA_MACCHECK
#error "tests/maccheck/libsystem holds check-only declarations; build for macOS against the real SDK"
#endif
#if !defined(__APPLE__) || !defined(__LP64__)
#error "tests/maccheck/libsystem describes 64-bit Darwin only"
#endif

#include <stddef.h>
#include <stdint.h>

#define KOVA_DARWIN_AVAILABLE(version) __attribute__((availability(macos, introduced = version)))

#ifdef __cplusplus
#define __BEGIN_DECLS extern "C" {
#define __END_DECLS }
#else
#define __BEGIN_DECLS
#define __END_DECLS
#endif

// <sys/_types.h>, <machine/_types.h> (arm64 and x86-64 agree).
typedef signed char __int8_t;
typedef unsigned char __uint8_t;
typedef short __int16_t;
typedef unsigned short __uint16_t;
typedef int __int32_t;
typedef unsigned int __uint32_t;
typedef long long __int64_t;
typedef unsigned long long __uint64_t;
typedef long __darwin_intptr_t;
typedef unsigned long __darwin_size_t;
typedef long __darwin_ssize_t;
typedef long __darwin_time_t;
typedef __int64_t __darwin_off_t;
typedef __int32_t __darwin_pid_t;
typedef __uint32_t __darwin_uid_t;
typedef __uint32_t __darwin_gid_t;
typedef __uint16_t __darwin_mode_t;
typedef __int32_t __darwin_suseconds_t;
typedef __uint32_t __darwin_useconds_t;
typedef __int32_t __darwin_dev_t;
typedef __uint64_t __darwin_ino64_t;
typedef __uint32_t __darwin_sigset_t;
typedef int __darwin_wint_t;
typedef __uint32_t __darwin_wctype_t;
typedef int __darwin_ct_rune_t;
typedef unsigned long __darwin_clock_t;
typedef __uint32_t __darwin_socklen_t;
typedef union {
  char __mbstate8[128];
  long long _mbstateL;
} __mbstate_t;
typedef __mbstate_t __darwin_mbstate_t;
