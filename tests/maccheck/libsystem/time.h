// Check-only: Darwin's <time.h> (see _darwin_base.h). time(3), ctime(3), strftime(3),
// clock_gettime(3) (macOS 10.12), nanosleep(2).
#pragma once
#include <_darwin_base.h>
#include <sys/types.h>
// Declares the two time representations, seconds with nanoseconds and broken-down calendar fields,
// with the calls that read clocks, convert, format and sleep. A time_t passes through gmtime or
// localtime into a struct tm, and timegm or mktime leads back.
struct timespec {
  __darwin_time_t tv_sec;
  long tv_nsec;
};
// Months count from 0 and years from 1900, so March 2024 is tm_mon 2 and tm_year 124.
struct tm {
  int tm_sec;
  int tm_min;
  int tm_hour;
  int tm_mday;
  int tm_mon;
  int tm_year;
  int tm_wday;
  int tm_yday;
  int tm_isdst;
  long tm_gmtoff;
  char* tm_zone;
};
#define CLOCKS_PER_SEC 1000000
// Nonzero because timespec_get returns the base on success and 0 on failure.
#define TIME_UTC 1
typedef enum {
  _CLOCK_REALTIME = 0,
  _CLOCK_MONOTONIC = 6,
  _CLOCK_MONOTONIC_RAW = 4,
  _CLOCK_UPTIME_RAW = 8,
  _CLOCK_PROCESS_CPUTIME_ID = 12,
  _CLOCK_THREAD_CPUTIME_ID = 16
} clockid_t;
// Defining each name as a macro as well lets code test for a clock with #ifdef, which cannot see
// an enumerator.
#define CLOCK_REALTIME _CLOCK_REALTIME
#define CLOCK_MONOTONIC _CLOCK_MONOTONIC
#define CLOCK_MONOTONIC_RAW _CLOCK_MONOTONIC_RAW
#define CLOCK_UPTIME_RAW _CLOCK_UPTIME_RAW
#define CLOCK_PROCESS_CPUTIME_ID _CLOCK_PROCESS_CPUTIME_ID
#define CLOCK_THREAD_CPUTIME_ID _CLOCK_THREAD_CPUTIME_ID
__BEGIN_DECLS
char* asctime(const struct tm*);
clock_t clock(void);
char* ctime(const time_t*);
double difftime(time_t, time_t);
struct tm* gmtime(const time_t*);
// Fills the caller's struct, whereas gmtime returns shared storage that a later call may
// overwrite.
struct tm* gmtime_r(const time_t* __restrict, struct tm* __restrict);
struct tm* localtime(const time_t*);
struct tm* localtime_r(const time_t* __restrict, struct tm* __restrict);
time_t mktime(struct tm*);
time_t timegm(struct tm*);
size_t strftime(char* __restrict, size_t, const char* __restrict, const struct tm* __restrict);
char* strptime(const char* __restrict, const char* __restrict, struct tm* __restrict);
time_t time(time_t*);
void tzset(void);
int nanosleep(const struct timespec*, struct timespec*);
int clock_getres(clockid_t, struct timespec*) KOVA_DARWIN_AVAILABLE(10.12);
int clock_gettime(clockid_t, struct timespec*) KOVA_DARWIN_AVAILABLE(10.12);
__uint64_t clock_gettime_nsec_np(clockid_t) KOVA_DARWIN_AVAILABLE(10.12);
int timespec_get(struct timespec*, int) KOVA_DARWIN_AVAILABLE(10.15);
__END_DECLS
