// Thread names on Linux: the two-argument pthread_setname_np, 15 bytes at most.
#include <pthread.h>

#include "support/thread.hpp"

namespace support {

void set_current_thread_name(const std::string& name) noexcept {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace support
