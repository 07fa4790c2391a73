// Check-only: Darwin's <assert.h> (see _darwin_base.h). assert(3). Not guarded: its meaning
// follows NDEBUG at each inclusion.
#include <_darwin_base.h>
#undef assert
__BEGIN_DECLS
void __assert_rtn(const char*, const char*, int, const char*) __attribute__((noreturn));
__END_DECLS
#ifdef NDEBUG
#define assert(e) ((void)0)
#else
#define assert(e) (__builtin_expect(!(e), 0) ? __assert_rtn(__func__, __FILE__, __LINE__, #e) : (void)0)
#endif
#ifndef __cplusplus
#define static_assert _Static_assert
#endif
