// Check-only: Darwin's <sys/wait.h> (see ../_darwin_base.h). wait(2), waitpid(2), waitid(2).
#pragma once
#include <_darwin_base.h>
#include <signal.h>
#include <sys/types.h>
// Declares the calls that wait for a child process and the macros that take apart the status word
// wait and waitpid store.
typedef enum { P_ALL, P_PID, P_PGID } idtype_t;
#define WNOHANG 0x00000001
#define WUNTRACED 0x00000002
#define WEXITED 0x00000004
#define WSTOPPED 0x00000008
#define WCONTINUED 0x00000010
#define WNOWAIT 0x00000020
#define _WSTATUS(x) ((x) & 0177)
#define _WSTOPPED 0177
// Exit code 3 arrives as 0x0300: the low seven bits are 0, so WIFEXITED holds, and the shift
// yields 3.
#define WEXITSTATUS(x) (((x) >> 8) & 0x000000ff)
#define WTERMSIG(x) (_WSTATUS(x))
#define WSTOPSIG(x) ((x) >> 8)
#define WIFEXITED(x) (_WSTATUS(x) == 0)
#define WIFSIGNALED(x) (_WSTATUS(x) != _WSTOPPED && _WSTATUS(x) != 0)
// 0x117f counts as stopped, but 0x137f does not, because its upper part is 0x13.
#define WIFSTOPPED(x) (_WSTATUS(x) == _WSTOPPED && WSTOPSIG(x) != 0x13)
#define CLD_EXITED 1
#define CLD_KILLED 2
#define CLD_DUMPED 3
#define CLD_TRAPPED 4
#define CLD_STOPPED 5
#define CLD_CONTINUED 6
__BEGIN_DECLS
pid_t wait(int*);
pid_t waitpid(pid_t, int*, int);
int waitid(idtype_t, id_t, siginfo_t*, int);
__END_DECLS
