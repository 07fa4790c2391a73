// Check-only: Darwin's <nl_types.h> (see _darwin_base.h). catopen(3), catgets(3).
#pragma once
#include <_darwin_base.h>
typedef struct __nl_cat_d* nl_catd;
typedef int nl_item;
#define NL_SETD 1
#define NL_CAT_LOCALE 1
__BEGIN_DECLS
nl_catd catopen(const char*, int);
char* catgets(nl_catd, int, int, const char*);
int catclose(nl_catd);
__END_DECLS
