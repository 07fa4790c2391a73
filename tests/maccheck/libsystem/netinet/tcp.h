// Check-only: Darwin's <netinet/tcp.h> (see ../_darwin_base.h). tcp(4) options.
#pragma once
#define TCP_NODELAY 0x01
#define TCP_MAXSEG 0x02
#define TCP_KEEPALIVE 0x10
