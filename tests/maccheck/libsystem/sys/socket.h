// Check-only: Darwin's <sys/socket.h> (see ../_darwin_base.h). socket(2), bind(2), connect(2),
// accept(2), send(2), recv(2), getsockopt(2), shutdown(2), socketpair(2). Socket addresses carry
// a length byte on Darwin. No accept4, no SOCK_CLOEXEC/SOCK_NONBLOCK and no MSG_NOSIGNAL: Darwin
// has SO_NOSIGPIPE instead.
#pragma once
#include <_darwin_base.h>
#include <sys/types.h>
#include <sys/uio.h>
// Declares the socket calls together with the constants and structures passed to them. Calls take
// a generic sockaddr pointer plus a length, and sockaddr_storage gives room to receive an address
// whose family isn't known beforehand. The family type is one byte wide, which leaves room for the
// length byte in front of it.
typedef __uint8_t sa_family_t;
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3
#define SOCK_SEQPACKET 5
#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x1080
#define SO_OOBINLINE 0x0100
#define SO_REUSEPORT 0x0200
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDLOWAT 0x1003
#define SO_RCVLOWAT 0x1004
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
// Set once per socket through setsockopt at level SOL_SOCKET, so it covers later writes without a
// flag on each send.
#define SO_NOSIGPIPE 0x1022
#define SOMAXCONN 128
#define AF_UNSPEC 0
#define AF_UNIX 1
#define AF_LOCAL AF_UNIX
#define AF_INET 2
#define AF_INET6 30
#define PF_UNSPEC AF_UNSPEC
#define PF_UNIX AF_UNIX
#define PF_INET AF_INET
#define PF_INET6 AF_INET6
#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4
#define MSG_EOR 0x8
#define MSG_TRUNC 0x10
#define MSG_CTRUNC 0x20
#define MSG_WAITALL 0x40
#define MSG_DONTWAIT 0x80
#define SHUT_RD 0
#define SHUT_WR 1
#define SHUT_RDWR 2
// The layout is 1 + 1 + 14 = 16 bytes, with the family at offset 1, not 0.
struct sockaddr {
  __uint8_t sa_len;
  sa_family_t sa_family;
  char sa_data[14];
};
// The pads make 1 + 1 + 6 = 8 bytes before the 64-bit member, then 8 + 112 more, 128 in total;
// that member also raises the alignment above a plain byte array's.
struct sockaddr_storage {
  __uint8_t ss_len;
  sa_family_t ss_family;
  char __ss_pad1[6];
  __int64_t __ss_align;
  char __ss_pad2[112];
};
struct linger {
  int l_onoff;
  int l_linger;
};
struct msghdr {
  void* msg_name;
  socklen_t msg_namelen;
  struct iovec* msg_iov;
  // An int here, so a size_t count needs a cast inside a braced initializer, where C++ rejects
  // narrowing.
  int msg_iovlen;
  void* msg_control;
  socklen_t msg_controllen;
  int msg_flags;
};
__BEGIN_DECLS
int accept(int, struct sockaddr* __restrict, socklen_t* __restrict);
int bind(int, const struct sockaddr*, socklen_t);
int connect(int, const struct sockaddr*, socklen_t);
int getpeername(int, struct sockaddr* __restrict, socklen_t* __restrict);
int getsockname(int, struct sockaddr* __restrict, socklen_t* __restrict);
int getsockopt(int, int, int, void* __restrict, socklen_t* __restrict);
int listen(int, int);
ssize_t recv(int, void*, size_t, int);
ssize_t recvfrom(int, void*, size_t, int, struct sockaddr* __restrict, socklen_t* __restrict);
ssize_t recvmsg(int, struct msghdr*, int);
ssize_t send(int, const void*, size_t, int);
ssize_t sendmsg(int, const struct msghdr*, int);
ssize_t sendto(int, const void*, size_t, int, const struct sockaddr*, socklen_t);
int setsockopt(int, int, int, const void*, socklen_t);
int shutdown(int, int);
int sockatmark(int);
int socket(int, int, int);
// The last argument must point to two ints, which receive the connected descriptors.
int socketpair(int, int, int, int*);
__END_DECLS
