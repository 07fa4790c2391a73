// Thread names on macOS: pthread_setname_np names only the calling thread.
#include <pthread.h>

#include "support/thread.hpp"

namespace support {

void set_current_thread_name(const std::string& name) noexcept {
  pthread_setname_np(name.substr(0, 63).c_str());
}

}  // namespace support
