// Check-only: Darwin's <stdio.h> additions over the host's C library, for the host-target pass
// of the compile check (the host's own header supplies the rest). See ../sdk/kova_maccheck.h.
#ifndef KOVA_MACCHECK
#error "tests/maccheck/libc holds check-only declarations; build for macOS against the real SDK"
#endif

#include_next <stdio.h>

// renamex_np(3) on Darwin (macOS 10.12): rename with flags, RENAME_EXCL failing where the target exists.
#ifndef RENAME_EXCL
#define RENAME_SWAP 0x00000002
#define RENAME_EXCL 0x00000004
extern "C" int renamex_np(const char*, const char*, unsigned int);
#endif
