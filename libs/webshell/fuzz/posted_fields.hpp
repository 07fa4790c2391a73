// A message posted to the shell, as the fuzzers hand it to the core: the input is a flags byte, then
// fields separated by 0x1f; the n-th field is the n-th of the names the fuzzer gives, and a name
// without a field is a member the message does not have. Lengths count bytes, which is what the
// engine's UTF-16 units are for ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/window.hpp"

namespace webshell::fuzz {

class posted_fields final : public detail::posted_message {
 public:
  posted_fields(const std::uint8_t* data, std::size_t size, const std::vector<std::string_view>& names) {
    if (size == 0) return;
    flags = data[0];
    // The flags byte alone: a message without members.
    if (size == 1) return;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const std::string_view name : names) {
      const auto end = rest.find('\x1f');
      m_members[std::string(name)] = std::string(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }

  std::optional<std::string> text(std::string_view name, std::size_t max_units) override {
    const auto it = m_members.find(std::string(name));
    if (it == m_members.end() || it->second.size() > max_units) return std::nullopt;
    return it->second;
  }
  std::optional<std::size_t> length(std::string_view name) override {
    const auto it = m_members.find(std::string(name));
    if (it == m_members.end()) return std::nullopt;
    return it->second.size();
  }

  // Puts `value` in place of the member `name` (when the flags say the fuzzer should get past a check).
  void set(std::string_view name, std::string value) { m_members[std::string(name)] = std::move(value); }
  [[nodiscard]] std::optional<std::string> field(std::string_view name) const {
    const auto it = m_members.find(std::string(name));
    if (it == m_members.end()) return std::nullopt;
    return it->second;
  }

  std::uint8_t flags = 0;

 private:
  std::map<std::string, std::string> m_members;
};

}  // namespace webshell::fuzz
