// Check-only: Darwin's pthread_setname_np for the host-target pass of the compile check (see
// ../sdk/kova_maccheck.h). The host's declaration (thread, name) is hidden under another name, so
// a call in the Linux form fails to compile here, as it would on macOS.
#ifndef KOVA_MACCHECK
#error "tests/maccheck/libc holds check-only declarations; build for macOS against the real SDK"
#endif

#define pthread_setname_np kova_maccheck_host_pthread_setname_np
#include_next <pthread.h>
#undef pthread_setname_np

#ifdef __cplusplus
extern "C" {
#endif
// pthread_setname_np(3) on Darwin (macOS 10.6): names the calling thread only.
int pthread_setname_np(const char* name) __attribute__((availability(macos, introduced = 10.6)));
#ifdef __cplusplus
}
#endif
