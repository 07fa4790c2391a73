// Check-only: Darwin's <sys/xattr.h> (see ../../sdk/kova_maccheck.h). It replaces the host's header
// entirely: on Darwin the calls take a position and an options word that Linux lacks.
#ifndef KOVA_MACCHECK
#error "tests/maccheck/libc holds check-only declarations; build for macOS against the real SDK"
#endif
#pragma once

#include <stddef.h>
#include <stdint.h>

// Options of the xattr calls (macOS 10.4): do not follow a symbolic link at the path.
#define XATTR_NOFOLLOW 0x0001

#ifdef __cplusplus
extern "C" {
#endif
// setxattr(2) on Darwin (macOS 10.4): position matters only for resource forks.
int setxattr(const char* path, const char* name, const void* value, size_t size, uint32_t position, int options)
    __attribute__((availability(macos, introduced = 10.4)));
#ifdef __cplusplus
}
#endif
