// Check-only: Darwin's <sys/time.h> (see ../_darwin_base.h). gettimeofday(2), select(2)'s timeval.
#pragma once
#include <_darwin_base.h>
#include <sys/types.h>
#include <time.h>
struct timeval {
  __darwin_time_t tv_sec;
  __darwin_suseconds_t tv_usec;
};
__BEGIN_DECLS
int gettimeofday(struct timeval* __restrict, void* __restrict);
__END_DECLS
