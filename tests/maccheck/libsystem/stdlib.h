// Check-only: Darwin's <stdlib.h> (see _darwin_base.h). stdlib(3), malloc(3), exit(3), getenv(3),
// strtol(3), strtod(3), rand(3), arc4random(3), mkstemp(3), realpath(3), qsort(3). Darwin has no
// quick_exit or at_quick_exit, so the C++ library has no std::quick_exit there either (it declares
// its own only when the C library does).
#pragma once
#include <_darwin_base.h>
#include <sys/types.h>
#include <sys/wait.h>

// Gives the compiler the types, constants and prototypes of the C library's general utilities,
// with no function bodies. C++ code that calls a function not declared here or in another included
// header fails to compile. The result structs come first because div, ldiv and lldiv return them
// by value.
typedef struct { int quot; int rem; } div_t;
typedef struct { long quot; long rem; } ldiv_t;
typedef struct { long long quot; long long rem; } lldiv_t;

#define EXIT_FAILURE 1
#define EXIT_SUCCESS 0
// Equals 2147483647, the largest 32-bit int, so RAND_MAX + 1 overflows unless it is widened first.
#define RAND_MAX 0x7fffffff
__BEGIN_DECLS
extern int __mb_cur_max;
// Reads a variable at run time because the value follows the current locale, so it can't size a
// static array.
#define MB_CUR_MAX ((size_t)__mb_cur_max)

void abort(void) __attribute__((noreturn));
int abs(int);
long labs(long);
long long llabs(long long);
div_t div(int, int);
ldiv_t ldiv(long, long);
lldiv_t lldiv(long long, long long);
int atexit(void (*)(void));
double atof(const char*);
int atoi(const char*);
long atol(const char*);
long long atoll(const char*);
void* bsearch(const void*, const void*, size_t, size_t, int (*)(const void*, const void*));
void* calloc(size_t, size_t);
void* malloc(size_t);
void* realloc(void*, size_t);
void free(void*);
void* aligned_alloc(size_t alignment, size_t size) KOVA_DARWIN_AVAILABLE(10.15);
// Returns the error number itself instead of setting errno; alignment must be a power of two and a
// multiple of sizeof(void*).
int posix_memalign(void** memptr, size_t alignment, size_t size);
void exit(int) __attribute__((noreturn));
void _Exit(int) __attribute__((noreturn));
char* getenv(const char*);
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
int mblen(const char*, size_t);
size_t mbstowcs(wchar_t*, const char*, size_t);
int mbtowc(wchar_t*, const char*, size_t);
size_t wcstombs(char*, const wchar_t*, size_t);
int wctomb(char*, wchar_t);
void qsort(void*, size_t, size_t, int (*)(const void*, const void*));
int rand(void);
void srand(unsigned);
double strtod(const char*, char**);
float strtof(const char*, char**);
long double strtold(const char*, char**);
long strtol(const char*, char**, int);
long long strtoll(const char*, char**, int);
unsigned long strtoul(const char*, char**, int);
unsigned long long strtoull(const char*, char**, int);
int system(const char*);
// Overwrites the trailing X characters of its argument with the chosen name, so the template must
// be a writable array, not a string literal.
int mkstemp(char*);
char* mkdtemp(char*);
// With a null second argument the result is allocated by malloc and the caller must free it.
char* realpath(const char* __restrict, char* __restrict);
__uint32_t arc4random(void);
void arc4random_buf(void* buf, size_t nbytes);
__uint32_t arc4random_uniform(__uint32_t upper_bound);
__END_DECLS
