// Check-only: Darwin's <netdb.h> (see _darwin_base.h). getaddrinfo(3), getnameinfo(3).
#pragma once
#include <_darwin_base.h>
#include <netinet/in.h>
#include <sys/socket.h>
// Covers name and address lookup, where one structure serves both as the caller's hints and as a
// node of the result list. getaddrinfo returns a list chained through ai_next, which freeaddrinfo
// releases. Failures are EAI_ codes for gai_strerror; only EAI_SYSTEM points to errno.
struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  socklen_t ai_addrlen;
  // On Darwin the name comes before the address, so fill this structure by member name and not by
  // position.
  char* ai_canonname;
  struct sockaddr* ai_addr;
  struct addrinfo* ai_next;
};
#define AI_PASSIVE 0x00000001
#define AI_CANONNAME 0x00000002
#define AI_NUMERICHOST 0x00000004
#define AI_NUMERICSERV 0x00001000
#define AI_ALL 0x00000100
#define AI_V4MAPPED 0x00000800
#define AI_ADDRCONFIG 0x00000400
#define NI_NOFQDN 0x00000001
#define NI_NUMERICHOST 0x00000002
#define NI_NAMEREQD 0x00000004
#define NI_NUMERICSERV 0x00000008
#define NI_DGRAM 0x00000010
#define NI_MAXHOST 1025
#define NI_MAXSERV 32
#define EAI_ADDRFAMILY 1
#define EAI_AGAIN 2
#define EAI_BADFLAGS 3
#define EAI_FAIL 4
#define EAI_FAMILY 5
#define EAI_MEMORY 6
#define EAI_NODATA 7
#define EAI_NONAME 8
#define EAI_SERVICE 9
#define EAI_SOCKTYPE 10
#define EAI_SYSTEM 11
#define EAI_OVERFLOW 14
// These belong to the older h_errno scheme and overlap the EAI_ numbers: 3 is NO_RECOVERY here but
// EAI_BADFLAGS above.
#define HOST_NOT_FOUND 1
#define TRY_AGAIN 2
#define NO_RECOVERY 3
#define NO_DATA 4
__BEGIN_DECLS
int getaddrinfo(const char* __restrict, const char* __restrict, const struct addrinfo* __restrict,
                struct addrinfo** __restrict);
void freeaddrinfo(struct addrinfo*);
const char* gai_strerror(int);
int getnameinfo(const struct sockaddr* __restrict, socklen_t, char* __restrict, socklen_t, char* __restrict,
                socklen_t, int);
__END_DECLS
