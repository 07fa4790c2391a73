// Operating-system services on macOS.
#include "system.hpp"

#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace kova_desktop::system {
namespace {

constexpr const char* k_quarantine_attribute = "com.apple.quarantine";

}  // namespace

const char k_opener[] = "/usr/bin/open";

std::optional<std::string> user_temp_dir() {
  // The first call asks for the size (counting the NUL), the second fetches the value.
  const std::size_t size = confstr(_CS_DARWIN_USER_TEMP_DIR, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::vector<char> buffer(size);
  const std::size_t written = confstr(_CS_DARWIN_USER_TEMP_DIR, buffer.data(), buffer.size());
  if (written == 0 || written > buffer.size()) return std::nullopt;
  std::string dir(buffer.data(), written - 1);
  if (dir.empty()) return std::nullopt;
  return dir;
}

support::result<void> mark_downloaded_file(const std::string& path) {
  // The value browsers write: flags (0x0081, downloaded and not yet approved), the download time
  // in hexadecimal seconds since the epoch, the agent's name, and an empty event identifier.
  // Gatekeeper then checks what the disk image holds before the user can run it.
  char value[64];
  const int length =
      std::snprintf(value, sizeof value, "0081;%08lx;KOVA;", static_cast<unsigned long>(std::time(nullptr)));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof value)
    return support::fail("quarantine failed");
  // Six arguments on macOS: position 0 (only meaningful for resource forks), no options, so a
  // symbolic link at `path` is followed to the image itself.
  if (setxattr(path.c_str(), k_quarantine_attribute, value, static_cast<std::size_t>(length), 0, 0) != 0) {
    return support::fail("quarantine failed");
  }
  return {};
}

}  // namespace kova_desktop::system
