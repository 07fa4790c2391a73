// Check-only: Darwin's <unistd.h> additions over the host's C library, for the host-target pass
// of the compile check (the host's own header supplies the rest). See ../sdk/kova_maccheck.h.
#ifndef KOVA_MACCHECK
#error "tests/maccheck/libc holds check-only declarations; build for macOS against the real SDK"
#endif

#include_next <unistd.h>

// confstr(3) on Darwin (macOS 10.5): the per-user directories. Darwin's <unistd.h> numbers them
// from 65536; size_t confstr(int, char*, size_t) itself has the same form as the host's.
#ifndef _CS_DARWIN_USER_DIR
#define _CS_DARWIN_USER_DIR 65536
#define _CS_DARWIN_USER_TEMP_DIR 65537
#define _CS_DARWIN_USER_CACHE_DIR 65538
#endif
