// Check-only: Darwin's <sys/xattr.h>, the same declarations the host pass uses.
#include "../../libc/sys/xattr.h"
