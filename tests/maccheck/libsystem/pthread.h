// Check-only: Darwin's <pthread.h> (see _darwin_base.h). pthread(3) and its pages. Darwin's
// pthread_setname_np(3) (macOS 10.6) names the calling thread only; there is no
// pthread_getattr_np, pthread_setaffinity_np or pthread_timedjoin_np.
#pragma once
#include <_darwin_base.h>
#include <sched.h>
#include <sys/types.h>
#include <time.h>
// Declares thread creation, thread-local keys, locks, condition variables and cancellation.
// Objects are set up either by an init call or by a static initializer, then used, then destroyed.
// Most calls report failure by returning an error number rather than through errno, so their
// result must be checked directly.
#define PTHREAD_CREATE_JOINABLE 1
#define PTHREAD_CREATE_DETACHED 2
#define PTHREAD_MUTEX_NORMAL 0
#define PTHREAD_MUTEX_ERRORCHECK 1
#define PTHREAD_MUTEX_RECURSIVE 2
#define PTHREAD_MUTEX_DEFAULT PTHREAD_MUTEX_NORMAL
#define PTHREAD_CANCEL_ENABLE 0x01
#define PTHREAD_CANCEL_DISABLE 0x00
#define _PTHREAD_MUTEX_SIG_init 0x32AAABA7
#define _PTHREAD_COND_SIG_init 0x3CB0B1BB
#define _PTHREAD_ONCE_SIG_init 0x30B1BCBA
#define _PTHREAD_RWLOCK_SIG_init 0x2DA8B3B4
// A static initializer stores the type's own signature word and zeroes the rest, so each one fits
// only its own type; a mutex made this way has the default kind.
#define PTHREAD_MUTEX_INITIALIZER {_PTHREAD_MUTEX_SIG_init, {0}}
#define PTHREAD_COND_INITIALIZER {_PTHREAD_COND_SIG_init, {0}}
#define PTHREAD_ONCE_INIT {_PTHREAD_ONCE_SIG_init, {0}}
#define PTHREAD_RWLOCK_INITIALIZER {_PTHREAD_RWLOCK_SIG_init, {0}}
__BEGIN_DECLS
int pthread_attr_init(pthread_attr_t*);
int pthread_attr_destroy(pthread_attr_t*);
int pthread_attr_setdetachstate(pthread_attr_t*, int);
int pthread_attr_getstacksize(const pthread_attr_t* __restrict, size_t* __restrict);
int pthread_attr_setstacksize(pthread_attr_t*, size_t);
int pthread_create(pthread_t* __restrict, const pthread_attr_t* __restrict, void* (*)(void*), void* __restrict);
int pthread_detach(pthread_t);
int pthread_equal(pthread_t, pthread_t);
void pthread_exit(void*) __attribute__((noreturn));
// Each joinable thread must be joined once or detached, or its resources stay held; the second
// argument receives the thread's return value and may be null.
int pthread_join(pthread_t, void**);
pthread_t pthread_self(void);
int pthread_once(pthread_once_t*, void (*)(void));
// The destructor runs at thread exit for a thread whose value under this key is not null; deleting
// the key runs no destructors.
int pthread_key_create(pthread_key_t*, void (*)(void*));
int pthread_key_delete(pthread_key_t);
void* pthread_getspecific(pthread_key_t);
int pthread_setspecific(pthread_key_t, const void*);
int pthread_mutexattr_init(pthread_mutexattr_t*);
int pthread_mutexattr_destroy(pthread_mutexattr_t*);
int pthread_mutexattr_settype(pthread_mutexattr_t*, int);
int pthread_mutex_init(pthread_mutex_t* __restrict, const pthread_mutexattr_t* __restrict);
int pthread_mutex_destroy(pthread_mutex_t*);
int pthread_mutex_lock(pthread_mutex_t*);
int pthread_mutex_trylock(pthread_mutex_t*);
int pthread_mutex_unlock(pthread_mutex_t*);
int pthread_condattr_init(pthread_condattr_t*);
int pthread_condattr_destroy(pthread_condattr_t*);
int pthread_cond_init(pthread_cond_t* __restrict, const pthread_condattr_t* __restrict);
int pthread_cond_destroy(pthread_cond_t*);
int pthread_cond_broadcast(pthread_cond_t*);
int pthread_cond_signal(pthread_cond_t*);
// The caller must hold the mutex, which is released during the wait and held again on return.
// Wakeups can be spurious, so the condition is tested in a loop.
int pthread_cond_wait(pthread_cond_t* __restrict, pthread_mutex_t* __restrict);
// The time is an absolute deadline, not a duration; passing five seconds as {5, 0} would time out
// at once.
int pthread_cond_timedwait(pthread_cond_t* __restrict, pthread_mutex_t* __restrict, const struct timespec* __restrict);
// Here the time is a duration counted from the call, so {5, 0} waits up to five seconds.
int pthread_cond_timedwait_relative_np(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
int pthread_rwlock_init(pthread_rwlock_t* __restrict, const pthread_rwlockattr_t* __restrict);
int pthread_rwlock_destroy(pthread_rwlock_t*);
int pthread_rwlock_rdlock(pthread_rwlock_t*);
int pthread_rwlock_tryrdlock(pthread_rwlock_t*);
int pthread_rwlock_wrlock(pthread_rwlock_t*);
int pthread_rwlock_trywrlock(pthread_rwlock_t*);
int pthread_rwlock_unlock(pthread_rwlock_t*);
int pthread_setcancelstate(int, int*);
int pthread_cancel(pthread_t);
void pthread_testcancel(void);
// The handlers are, in order, the one run before the fork, the one run after it in the parent and
// the one run after it in the child.
int pthread_atfork(void (*)(void), void (*)(void), void (*)(void));
int pthread_setname_np(const char*) KOVA_DARWIN_AVAILABLE(10.6);
int pthread_getname_np(pthread_t, char*, size_t) KOVA_DARWIN_AVAILABLE(10.6);
int pthread_threadid_np(pthread_t, __uint64_t*) KOVA_DARWIN_AVAILABLE(10.6);
int pthread_main_np(void);
__END_DECLS
