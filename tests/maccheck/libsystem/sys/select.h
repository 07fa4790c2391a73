// Check-only: Darwin's <sys/select.h> (see ../_darwin_base.h). select(2) and its fd_set macros.
#pragma once
#include <_darwin_base.h>
#include <sys/time.h>
// Models a descriptor set as an array of 32-bit words whose bits the macros set, clear and test
// around a select or pselect call.
#define FD_SETSIZE 1024
typedef struct fd_set {
  __int32_t fds_bits[FD_SETSIZE / 32];
} fd_set;
// n must lie from 0 to 1023: descriptor 35 is bit 3 of word 1.
#define FD_SET(n, p) ((p)->fds_bits[(unsigned long)(n) / 32] |= (__int32_t)(1u << ((unsigned long)(n) % 32)))
#define FD_CLR(n, p) ((p)->fds_bits[(unsigned long)(n) / 32] &= ~(__int32_t)(1u << ((unsigned long)(n) % 32)))
#define FD_ISSET(n, p) (((p)->fds_bits[(unsigned long)(n) / 32] & (__int32_t)(1u << ((unsigned long)(n) % 32))) != 0)
// The size comes from the pointed-to type, so p must be an fd_set pointer.
#define FD_ZERO(p) __builtin_memset((p), 0, sizeof(*(p)))
__BEGIN_DECLS
int select(int, fd_set* __restrict, fd_set* __restrict, fd_set* __restrict, struct timeval* __restrict);
int pselect(int, fd_set* __restrict, fd_set* __restrict, fd_set* __restrict, const struct timespec* __restrict,
            const sigset_t* __restrict);
__END_DECLS
