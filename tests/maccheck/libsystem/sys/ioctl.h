// Check-only: Darwin's <sys/ioctl.h> (see ../_darwin_base.h). ioctl(2), the requests of
// <sys/filio.h>.
#pragma once
#include <_darwin_base.h>
#define FIOCLEX 0x20006601UL
#define FIONCLEX 0x20006602UL
#define FIONREAD 0x4004667fUL
#define FIONBIO 0x8004667eUL
#define FIOASYNC 0x8004667dUL
__BEGIN_DECLS
int ioctl(int, unsigned long, ...);
__END_DECLS
