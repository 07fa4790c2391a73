// Check-only: Darwin's <signal.h> (see _darwin_base.h). signal(3), sigaction(2), kill(2),
// sigprocmask(2), sigsetops(3), pthread_sigmask(2).
#pragma once
#include <_darwin_base.h>
#include <sys/types.h>
// Declares signal numbers, handler installation and signal masks with Darwin's values. A handler
// is installed with signal or sigaction, sets are built with the sigset calls, and a set then goes
// to a mask call or into sa_mask.
typedef int sig_atomic_t;
#define SIGHUP 1
#define SIGINT 2
#define SIGQUIT 3
#define SIGILL 4
#define SIGTRAP 5
#define SIGABRT 6
#define SIGFPE 8
#define SIGKILL 9
#define SIGBUS 10
#define SIGSEGV 11
#define SIGSYS 12
#define SIGPIPE 13
#define SIGALRM 14
#define SIGTERM 15
#define SIGURG 16
#define SIGSTOP 17
#define SIGTSTP 18
#define SIGCONT 19
#define SIGCHLD 20
#define SIGTTIN 21
#define SIGTTOU 22
#define SIGIO 23
#define SIGXCPU 24
#define SIGXFSZ 25
#define SIGVTALRM 26
#define SIGPROF 27
#define SIGWINCH 28
#define SIGINFO 29
#define SIGUSR1 30
#define SIGUSR2 31
// One more than the highest signal number, 31, so it can size an array indexed by signal.
#define NSIG 32
#define SIG_DFL ((void (*)(int))0)
#define SIG_IGN ((void (*)(int))1)
#define SIG_ERR ((void (*)(int))-1)
#define SIG_BLOCK 1
#define SIG_UNBLOCK 2
#define SIG_SETMASK 3
#define SA_ONSTACK 0x0001
#define SA_RESTART 0x0002
#define SA_RESETHAND 0x0004
#define SA_NOCLDSTOP 0x0008
#define SA_NODEFER 0x0010
#define SA_NOCLDWAIT 0x0020
#define SA_SIGINFO 0x0040
union sigval {
  int sival_int;
  void* sival_ptr;
};
typedef struct __siginfo {
  int si_signo;
  int si_errno;
  int si_code;
  pid_t si_pid;
  uid_t si_uid;
  int si_status;
  void* si_addr;
  union sigval si_value;
  long si_band;
  unsigned long __pad[7];
} siginfo_t;
// The two handler forms share storage, so only one may be set: with SA_SIGINFO in sa_flags the
// three-argument form is called, otherwise the one-argument form.
struct sigaction {
  union {
    void (*__sa_handler)(int);
    void (*__sa_sigaction)(int, struct __siginfo*, void*);
  } __sigaction_u;
  sigset_t sa_mask;
  int sa_flags;
};
#define sa_handler __sigaction_u.__sa_handler
#define sa_sigaction __sigaction_u.__sa_sigaction
__BEGIN_DECLS
void (*signal(int, void (*)(int)))(int);
int raise(int);
int kill(pid_t, int);
int killpg(pid_t, int);
int sigaction(int, const struct sigaction* __restrict, struct sigaction* __restrict);
// A set must first be initialized by sigemptyset or sigfillset before single signals are added or
// removed.
int sigaddset(sigset_t*, int);
int sigdelset(sigset_t*, int);
int sigemptyset(sigset_t*);
int sigfillset(sigset_t*);
int sigismember(const sigset_t*, int);
int sigprocmask(int, const sigset_t* __restrict, sigset_t* __restrict);
// The awaited signals should be blocked beforehand, or they may be delivered the ordinary way
// instead.
int sigwait(const sigset_t* __restrict, int* __restrict);
int pthread_kill(pthread_t, int);
// Changes the calling thread's mask and returns an error number, unlike sigprocmask, which returns
// -1 and sets errno.
int pthread_sigmask(int, const sigset_t*, sigset_t*);
__END_DECLS
