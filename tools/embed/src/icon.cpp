// Icon checks and PNG decoding through libpng's simplified API, which keeps libpng's setjmp-based
// error handling inside libpng: failures come back as a return value and a message.
#include "icon.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <png.h>

#include "support/process.hpp"

namespace kova_embed {

namespace {

using support::fail;
namespace fs = std::filesystem;

// Releases what libpng holds for a png_image; safe after png_image_finish_read has freed it already.
struct png_image_guard {
  png_image& image;
  ~png_image_guard() { png_image_free(&image); }
};

std::uint32_t big_endian_32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

// 'icns', total length, then elements of (type, length including the 8-byte header) that exactly
// fill the file.
support::result<void> check_icns(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot be read: " + support::os_error_text(errno));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 8 || std::memcmp(p, "icns", 4) != 0)
    return fail("not an ICNS file (no \"icns\" header)");
  if (big_endian_32(p + 4) != bytes.size()) return fail("ICNS length field does not match the file size");
  std::size_t at = 8;
  int elements = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) return fail("ICNS element header cut short");
    const std::uint32_t length = big_endian_32(p + at + 4);
    if (length < 8 || length > bytes.size() - at) return fail("ICNS element length out of range");
    at += length;
    ++elements;
  }
  if (elements == 0) return fail("ICNS file holds no icon");
  return {};
}

}  // namespace

support::result<decoded_icon> decode_png_rgba(const fs::path& file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  png_image_guard guard{image};
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
    return fail(std::string("not a readable PNG file: ") + image.message);
  }
  if (image.width == 0 || image.height == 0 || image.width > k_max_icon_side ||
      image.height > k_max_icon_side) {
    return fail("PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels; at most " + std::to_string(k_max_icon_side) + " per side");
  }
  // 8-bit RGBA without the linear flag: sRGB values with straight (not premultiplied) alpha.
  image.format = PNG_FORMAT_RGBA;
  decoded_icon icon;
  icon.width = image.width;
  icon.height = image.height;
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr) == 0) {
    return fail(std::string("PNG data cannot be decoded: ") + image.message);
  }
  return icon;
}

support::result<void> check_icon_file(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return fail("the file does not exist");
  if (!fs::is_regular_file(file, ec)) return fail("not a regular file");
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (extension == ".png") {
    // The header is enough here: only the default window icon is decoded in full.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_guard guard{image};
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
      return fail(std::string("not a readable PNG file: ") + image.message);
    }
  } else if (extension == ".icns") {
    return check_icns(file);
  }
  return {};
}

}  // namespace kova_embed
