// Check-only: Darwin's <setjmp.h> (see _darwin_base.h). setjmp(3); arm64's buffer size.
#pragma once
#include <_darwin_base.h>
typedef int jmp_buf[48];
typedef int sigjmp_buf[48 + 1];
__BEGIN_DECLS
int setjmp(jmp_buf);
void longjmp(jmp_buf, int) __attribute__((noreturn));
int _setjmp(jmp_buf);
void _longjmp(jmp_buf, int) __attribute__((noreturn));
int sigsetjmp(sigjmp_buf, int);
void siglongjmp(sigjmp_buf, int) __attribute__((noreturn));
__END_DECLS
