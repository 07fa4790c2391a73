// Check-only: Darwin's <net/if.h> (see ../_darwin_base.h). if_nametoindex(3).
#pragma once
#include <_darwin_base.h>
#define IF_NAMESIZE 16
#define IFNAMSIZ IF_NAMESIZE
__BEGIN_DECLS
unsigned int if_nametoindex(const char*);
char* if_indextoname(unsigned int, char*);
__END_DECLS
