// Check-only: Darwin's <strings.h> (see _darwin_base.h). strcasecmp(3), bzero(3).
#pragma once
#include <_darwin_base.h>
__BEGIN_DECLS
int strcasecmp(const char*, const char*);
int strncasecmp(const char*, const char*, size_t);
void bzero(void*, size_t);
int ffs(int);
__END_DECLS
