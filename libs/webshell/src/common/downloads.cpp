// Downloads: the offered file name, and which downloads need the user.
#include "common/downloads.hpp"

#include "common/core.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>

#include "support/files.hpp"
#include "support/utf8.hpp"

namespace webshell::detail {
namespace {

constexpr std::size_t k_max_name_bytes = 255;  // NAME_MAX of common file systems
constexpr std::size_t k_max_kept_extension = 16;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Cuts `name` to at most `limit` bytes without splitting a character.
std::string cut(std::string name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  // White space around the suggestion goes first, so that a trailing line break does not become "_".
  while (!suggested.empty() && is_space(suggested.front())) suggested.remove_prefix(1);
  while (!suggested.empty() && is_space(suggested.back())) suggested.remove_suffix(1);
  std::string name;
  name.reserve(suggested.size());
  for (std::size_t i = 0; i < suggested.size();) {
    const auto [code, n] = support::utf8::decode_checked(suggested, i);
    // Bytes that are not UTF-8 become one "_" for each part a decoder would replace.
    const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
    if (code == support::utf8::k_ill_formed || control || code == '/' || code == '\\') {
      name += '_';
    } else {
      name.append(suggested.substr(i, n));
    }
    i += n;
  }
  // White space around the name and leading dots go; what is left may start with white space
  // again (". .x"), so both are stripped together.
  std::size_t begin = 0;
  while (begin < name.size() && (is_space(name[begin]) || name[begin] == '.')) ++begin;
  std::size_t end = name.size();
  while (end > begin && is_space(name[end - 1])) --end;
  name = name.substr(begin, end - begin);
  if (name.empty()) return std::string(k_fallback_download_name);

  if (name.size() > k_max_name_bytes) {
    const std::size_t dot = name.rfind('.');
    const std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot;
    if (dot != std::string::npos && dot > 0 && extension <= k_max_kept_extension) {
      name = cut(name.substr(0, dot), k_max_name_bytes - extension) + name.substr(dot);
    } else {
      name = cut(std::move(name), k_max_name_bytes);
    }
  }
  return name;
}

std::optional<std::string> download_refusal(const download_start& start, std::string_view page_origin) {
  if (start.shell_menu || start.user_gesture) return std::nullopt;
  if (!start.page_admitted) return "a page outside the access policy started it without the user";
  if (start.main_frame) return std::nullopt;
  const std::string page = document_origin(page_origin);
  std::string origin;
  if (start.initiator_origin) {
    origin = document_origin(*start.initiator_origin);
  } else {
    bool data_url = start.url.size() >= 5 && start.url[4] == ':';
    for (std::size_t i = 0; data_url && i < 4; ++i) data_url = (start.url[i] | 0x20) == "data"[i];
    origin = document_origin(data_url ? start.referrer : start.url);
  }
  const bool same =
      page != "null" && origin == page && (start.fetch_site.empty() || start.fetch_site == "same-origin");
  if (!same) return "a frame of another origin started it without the user";
  return std::nullopt;
}

support::result<std::string> download_file::begin(std::string target, bool replace, bool create) {
  discard();
  const auto slash = target.rfind('/');
  if (slash == std::string::npos) return support::fail("not a path: " + target);
  // A new file of a name nobody can guess, with the permissions the user's umask gives new files.
  static constexpr char k_letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = target.substr(0, slash + 1) + ".download-";
    for (int i = 0; i < 12; ++i) temporary += k_letters[random() % (sizeof k_letters - 1)];
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return support::fail_system(errno, "cannot write in " + target.substr(0, slash));
  ::close(fd);
  if (!create) ::unlink(temporary.c_str());
  m_target = std::move(target);
  m_temporary = temporary;
  m_replace = replace;
  return temporary;
}

support::result<void> download_file::commit() {
  if (m_temporary.empty()) return support::fail("nothing was written");
  if (m_replace) {
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) return support::fail_system(errno);
  } else if (auto moved = support::rename_no_replace(m_temporary, m_target); !moved) {
    return moved;
  }
  m_temporary.clear();
  return {};
}

void download_file::discard() noexcept {
  if (m_temporary.empty()) return;
  ::unlink(m_temporary.c_str());
  // WebKitGTK writes beside its destination while the data arrives.
  ::unlink((m_temporary + ".wkdownload").c_str());
  m_temporary.clear();
}

}  // namespace webshell::detail
