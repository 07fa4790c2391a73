// Check-only: Darwin's <sys/uio.h> (see ../_darwin_base.h). readv(2), writev(2).
#pragma once
#include <_darwin_base.h>
#include <sys/types.h>
struct iovec {
  void* iov_base;
  size_t iov_len;
};
__BEGIN_DECLS
ssize_t readv(int, const struct iovec*, int);
ssize_t writev(int, const struct iovec*, int);
__END_DECLS
