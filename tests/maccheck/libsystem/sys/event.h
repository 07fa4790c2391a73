// Check-only: Darwin's <sys/event.h> (see ../_darwin_base.h). kqueue(2), kevent(2): the event
// loop of Asio on Darwin (Linux's epoll does not exist there).
#pragma once
#include <_darwin_base.h>
#include <sys/types.h>
#include <time.h>
// Lays out the interface through which a program gives the kernel a list of changes and gets back
// a list of events, both as arrays of struct kevent. kqueue makes the descriptor that kevent takes
// first, so it has to be called before it. Filters are negative and need the signed field; EV_EOF,
// 0x8000, needs the unsigned flags.
#define EVFILT_READ (-1)
#define EVFILT_WRITE (-2)
#define EVFILT_AIO (-3)
#define EVFILT_VNODE (-4)
#define EVFILT_PROC (-5)
#define EVFILT_SIGNAL (-6)
#define EVFILT_TIMER (-7)
#define EVFILT_USER (-10)
#define EV_ADD 0x0001
#define EV_DELETE 0x0002
#define EV_ENABLE 0x0004
#define EV_DISABLE 0x0008
#define EV_ONESHOT 0x0010
#define EV_CLEAR 0x0020
#define EV_RECEIPT 0x0040
#define EV_DISPATCH 0x0080
#define EV_OOBAND 0x2000
#define EV_ERROR 0x4000
#define EV_EOF 0x8000
#define NOTE_TRIGGER 0x01000000
struct kevent {
  uintptr_t ident;
  __int16_t filter;
  __uint16_t flags;
  __uint32_t fflags;
  intptr_t data;
  void* udata;
};
// Storing kevp in a local evaluates that argument once, and do-while makes the macro one
// statement, usable under an unbraced if.
#define EV_SET(kevp, a, b, c, d, e, f) \
  do {                                 \
    struct kevent* __kevp__ = (kevp);  \
    __kevp__->ident = (a);             \
    __kevp__->filter = (b);            \
    __kevp__->flags = (c);             \
    __kevp__->fflags = (d);            \
    __kevp__->data = (e);              \
    __kevp__->udata = (f);             \
  } while (0)
__BEGIN_DECLS
int kqueue(void);
// A null timeout waits without limit; a zeroed timespec polls.
int kevent(int kq, const struct kevent* changelist, int nchanges, struct kevent* eventlist, int nevents,
           const struct timespec* timeout);
__END_DECLS
