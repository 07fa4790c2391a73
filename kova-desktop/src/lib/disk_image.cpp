// The disk image's trailer (UDIF): a 512-byte block at the very end of the file, big-endian.
#include "disk_image.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kova_desktop {
namespace {

constexpr std::size_t k_trailer = 512;

std::uint32_t big_endian_32(const unsigned char* p) noexcept {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint64_t big_endian_64(const unsigned char* p) noexcept {
  return (std::uint64_t{big_endian_32(p)} << 32) | big_endian_32(p + 4);
}

}  // namespace

bool is_disk_image(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(k_trailer))
    return false;
  std::array<unsigned char, k_trailer> t{};
  std::size_t got = 0;
  while (got < t.size()) {
    const ssize_t n =
        ::pread(fd, t.data() + got, t.size() - got, st.st_size - static_cast<off_t>(t.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  // Signature, version 4, and the trailer's own size.
  if (std::memcmp(t.data(), "koly", 4) != 0 || big_endian_32(&t[4]) != 4 ||
      big_endian_32(&t[8]) != k_trailer) {
    return false;
  }
  // Data fork (offset 24, length 32), resource fork (40, 48) and property list (216, 224) lie in
  // the file before the trailer: a cut-off or padded file fails here.
  const std::uint64_t before_trailer = static_cast<std::uint64_t>(st.st_size) - k_trailer;
  const auto fits = [&](std::size_t at) {
    const std::uint64_t offset = big_endian_64(&t[at]);
    const std::uint64_t length = big_endian_64(&t[at + 8]);
    return offset <= before_trailer && length <= before_trailer - offset;
  };
  return fits(24) && fits(40) && fits(216);
}

}  // namespace kova_desktop
