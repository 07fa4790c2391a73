// Check-only: Darwin's <arpa/inet.h> (see ../_darwin_base.h). inet_ntop(3), inet_pton(3).
#pragma once
#include <netinet/in.h>
__BEGIN_DECLS
const char* inet_ntop(int, const void*, char*, socklen_t);
int inet_pton(int, const char*, void*);
in_addr_t inet_addr(const char*);
__END_DECLS
