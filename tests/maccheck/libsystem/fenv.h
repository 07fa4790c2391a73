// Check-only: Darwin's <fenv.h> (see _darwin_base.h), arm64: fenv(3).
#pragma once
#include <_darwin_base.h>
// Describes the arm64 floating-point environment as two register images, with the exception flags
// in the low bits and the rounding modes in bits 22 and 23.
typedef struct { unsigned long long __fpsr; unsigned long long __fpcr; } fenv_t;
typedef unsigned short fexcept_t;
#define FE_INEXACT 0x0010
#define FE_UNDERFLOW 0x0008
#define FE_OVERFLOW 0x0004
#define FE_DIVBYZERO 0x0002
#define FE_INVALID 0x0001
// The five named flags combine to 0x1f; this mask also holds 0x80, which has no name here.
#define FE_ALL_EXCEPT 0x009f
#define FE_TONEAREST 0x00000000
#define FE_UPWARD 0x00400000
#define FE_DOWNWARD 0x00800000
#define FE_TOWARDZERO 0x00C00000
__BEGIN_DECLS
int feclearexcept(int);
int fegetexceptflag(fexcept_t*, int);
int feraiseexcept(int);
int fesetexceptflag(const fexcept_t*, int);
int fetestexcept(int);
int fegetround(void);
int fesetround(int);
int fegetenv(fenv_t*);
int feholdexcept(fenv_t*);
int fesetenv(const fenv_t*);
int feupdateenv(const fenv_t*);
__END_DECLS
