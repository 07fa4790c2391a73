// Check-only: Darwin's <sched.h> (see _darwin_base.h). sched_yield(2); no CPU affinity calls.
#pragma once
#include <_darwin_base.h>
#include <time.h>
struct sched_param {
  int sched_priority;
  char __opaque[4];
};
#define SCHED_OTHER 1
#define SCHED_FIFO 4
#define SCHED_RR 2
__BEGIN_DECLS
int sched_yield(void);
int sched_get_priority_min(int);
int sched_get_priority_max(int);
__END_DECLS
