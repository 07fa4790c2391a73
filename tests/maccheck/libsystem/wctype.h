// Check-only: Darwin's <wctype.h> (see _darwin_base.h). wctype(3), iswalnum(3), towlower(3).
#pragma once
#include <_darwin_base.h>
// Declares classification and case mapping for wide characters, with wint_t able to hold WEOF as
// well as characters.
typedef __darwin_wint_t wint_t;
typedef __darwin_wctype_t wctype_t;
typedef int wctrans_t;
#ifndef WEOF
#define WEOF ((wint_t)-1)
#endif
__BEGIN_DECLS
int iswalnum(wint_t);
int iswalpha(wint_t);
int iswblank(wint_t);
int iswcntrl(wint_t);
int iswdigit(wint_t);
int iswgraph(wint_t);
int iswlower(wint_t);
int iswprint(wint_t);
int iswpunct(wint_t);
int iswspace(wint_t);
int iswupper(wint_t);
int iswxdigit(wint_t);
int iswctype(wint_t, wctype_t);
// Turns a class name such as "alpha" into a handle for iswctype, or 0 when the name is unknown.
wctype_t wctype(const char*);
wint_t towlower(wint_t);
wint_t towupper(wint_t);
wint_t towctrans(wint_t, wctrans_t);
wctrans_t wctrans(const char*);
__END_DECLS
