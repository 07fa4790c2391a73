// Check-only: Darwin's <sys/un.h> (see ../_darwin_base.h). unix(4) socket addresses.
#pragma once
#include <sys/socket.h>
struct sockaddr_un {
  unsigned char sun_len;
  sa_family_t sun_family;
  char sun_path[104];
};
