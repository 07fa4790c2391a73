// Check-only: Darwin's <sys/random.h> (see ../_darwin_base.h). getentropy(2), macOS 10.12: at most
// 256 bytes a call. Darwin has no getrandom.
#pragma once
#include <_darwin_base.h>
__BEGIN_DECLS
int getentropy(void* buffer, size_t size) KOVA_DARWIN_AVAILABLE(10.12);
__END_DECLS
