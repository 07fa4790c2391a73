// Check-only: Darwin's <math.h> (see _darwin_base.h). math(3): each function in its double,
// float (f) and long double (l) forms; fpclassify(3) and the classification macros.
#pragma once
#include <_darwin_base.h>
// Supplies the C math interface in two layers: classification and comparison macros that hand
// their work to compiler builtins, so one spelling serves each floating type, and plain prototypes
// for the library functions. Most prototypes come from two short-lived generator macros, one for
// functions of one argument and one for two. Functions with other signatures are written out by
// hand after them.
typedef float float_t;
typedef double double_t;
#define FP_NAN 1
#define FP_INFINITE 2
#define FP_ZERO 3
#define FP_NORMAL 4
#define FP_SUBNORMAL 5
#define FP_SUPERNORMAL 6
// INT_MIN is spelled as a subtraction because 2147483648 does not fit in int, so negating it would
// give a wider type.
#define FP_ILOGB0 (-2147483647 - 1)
#define FP_ILOGBNAN (-2147483647 - 1)
#define MATH_ERRNO 1
#define MATH_ERREXCEPT 2
// Math errors show up as floating-point exception flags, to be read with fetestexcept, and not
// through errno.
#define math_errhandling MATH_ERREXCEPT
#define HUGE_VAL __builtin_huge_val()
#define HUGE_VALF __builtin_huge_valf()
#define HUGE_VALL __builtin_huge_vall()
#define INFINITY __builtin_inff()
#define NAN __builtin_nanf("")
#define M_PI 3.14159265358979323846264338327950288
// The builtin takes its five results by position, in the order NaN, infinite, normal, subnormal,
// zero, so the order here must not follow the numeric order above. FP_SUPERNORMAL is not passed
// and therefore never comes back.
#define fpclassify(x) __builtin_fpclassify(FP_NAN, FP_INFINITE, FP_NORMAL, FP_SUBNORMAL, FP_ZERO, x)
#define isfinite(x) __builtin_isfinite(x)
#define isinf(x) __builtin_isinf(x)
#define isnan(x) __builtin_isnan(x)
#define isnormal(x) __builtin_isnormal(x)
#define signbit(x) __builtin_signbit(x)
// Unlike the plain operators, these comparisons raise no invalid exception for a quiet NaN; they
// just yield 0, while isunordered yields 1.
#define isgreater(x, y) __builtin_isgreater((x), (y))
#define isgreaterequal(x, y) __builtin_isgreaterequal((x), (y))
#define isless(x, y) __builtin_isless((x), (y))
#define islessequal(x, y) __builtin_islessequal((x), (y))
#define islessgreater(x, y) __builtin_islessgreater((x), (y))
#define isunordered(x, y) __builtin_isunordered((x), (y))
// Token pasting makes the three forms: KOVA_DARWIN_MATH1(acos) declares acos, acosf and acosl.
__BEGIN_DECLS
#define KOVA_DARWIN_MATH1(name) double name(double); float name##f(float); long double name##l(long double);
#define KOVA_DARWIN_MATH2(name) \
  double name(double, double); float name##f(float, float); long double name##l(long double, long double);
KOVA_DARWIN_MATH1(acos)
KOVA_DARWIN_MATH1(asin)
KOVA_DARWIN_MATH1(atan)
KOVA_DARWIN_MATH1(cos)
KOVA_DARWIN_MATH1(sin)
KOVA_DARWIN_MATH1(tan)
KOVA_DARWIN_MATH1(acosh)
KOVA_DARWIN_MATH1(asinh)
KOVA_DARWIN_MATH1(atanh)
KOVA_DARWIN_MATH1(cosh)
KOVA_DARWIN_MATH1(sinh)
KOVA_DARWIN_MATH1(tanh)
KOVA_DARWIN_MATH1(exp)
KOVA_DARWIN_MATH1(exp2)
KOVA_DARWIN_MATH1(expm1)
KOVA_DARWIN_MATH1(log)
KOVA_DARWIN_MATH1(log10)
KOVA_DARWIN_MATH1(log1p)
KOVA_DARWIN_MATH1(log2)
KOVA_DARWIN_MATH1(logb)
KOVA_DARWIN_MATH1(cbrt)
KOVA_DARWIN_MATH1(sqrt)
KOVA_DARWIN_MATH1(erf)
KOVA_DARWIN_MATH1(erfc)
KOVA_DARWIN_MATH1(lgamma)
KOVA_DARWIN_MATH1(tgamma)
KOVA_DARWIN_MATH1(ceil)
KOVA_DARWIN_MATH1(floor)
KOVA_DARWIN_MATH1(nearbyint)
KOVA_DARWIN_MATH1(rint)
KOVA_DARWIN_MATH1(round)
KOVA_DARWIN_MATH1(trunc)
KOVA_DARWIN_MATH1(fabs)
KOVA_DARWIN_MATH2(atan2)
KOVA_DARWIN_MATH2(pow)
KOVA_DARWIN_MATH2(fmod)
KOVA_DARWIN_MATH2(remainder)
KOVA_DARWIN_MATH2(copysign)
KOVA_DARWIN_MATH2(nextafter)
KOVA_DARWIN_MATH2(fdim)
KOVA_DARWIN_MATH2(fmax)
KOVA_DARWIN_MATH2(fmin)
KOVA_DARWIN_MATH2(hypot)
double frexp(double, int*); float frexpf(float, int*); long double frexpl(long double, int*);
// frexp splits 12.0 into 0.75 and the exponent 4; ldexp(0.75, 4) gives 12.0 back.
double ldexp(double, int); float ldexpf(float, int); long double ldexpl(long double, int);
double modf(double, double*); float modff(float, float*); long double modfl(long double, long double*);
double scalbn(double, int); float scalbnf(float, int); long double scalbnl(long double, int);
double scalbln(double, long); float scalblnf(float, long); long double scalblnl(long double, long);
int ilogb(double); int ilogbf(float); int ilogbl(long double);
// The lrint family follows the current rounding mode, whereas the lround family takes halves away
// from zero: under the default mode 2.5 becomes 2 with lrint and 3 with lround.
long lrint(double); long lrintf(float); long lrintl(long double);
long long llrint(double); long long llrintf(float); long long llrintl(long double);
long lround(double); long lroundf(float); long lroundl(long double);
long long llround(double); long long llroundf(float); long long llroundl(long double);
double remquo(double, double, int*); float remquof(float, float, int*); long double remquol(long double, long double, int*);
double fma(double, double, double); float fmaf(float, float, float); long double fmal(long double, long double, long double);
double nan(const char*); float nanf(const char*); long double nanl(const char*);
double nexttoward(double, long double); float nexttowardf(float, long double); long double nexttowardl(long double, long double);
#undef KOVA_DARWIN_MATH1
#undef KOVA_DARWIN_MATH2
__END_DECLS
