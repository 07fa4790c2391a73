// Generating the C++ source and header from the gathered application data.
#include "emit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>

namespace kova_embed {

namespace {

std::string sv(std::string_view text) {
  return cpp_string_literal(text) + "sv";
}

std::string hex_byte(std::uint8_t b) {
  static constexpr char k_digits[] = "0123456789abcdef";
  return {'0', 'x', k_digits[b >> 4], k_digits[b & 15]};
}

void byte_array(std::ostringstream& out, std::string_view name, std::span<const std::uint8_t> bytes) {
  out << "constexpr std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << hex_byte(bytes[i]) << ',';
  }
  out << "\n};\n";
}

// Writes an array of string_views named `name` and returns how to refer to it as a span ("{}" when
// empty, since C++ has no zero-length arrays).
std::string string_array(std::ostringstream& out, const std::string& name,
                         const std::vector<std::string>& items) {
  if (items.empty()) return "{}";
  out << "constexpr std::string_view " << name << "[] = {";
  for (std::size_t i = 0; i < items.size(); ++i) out << (i == 0 ? "" : ", ") << sv(items[i]);
  out << "};\n";
  return name;
}

// Text that reads back as exactly `value`, always with a "." or exponent so it stays a double. Whole
// numbers (every window size so far) are written as integers; others with 17 significant digits,
// which any double reads back from. (The C++ library of macOS before 13.3 has no floating-point
// std::to_chars, and this tool is built there too.)
std::string double_literal(double value) {
  char buffer[64];
  if (std::trunc(value) == value && std::fabs(value) < 9.0e15) {
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    return std::string(buffer, ec == std::errc() ? end : buffer) + ".0";
  }
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  std::string text(buffer);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string bool_literal(bool b) {
  return b ? "true" : "false";
}

// One command map (allowed or denied). Label lists and whole entry lists are shared between the
// commands that have the same ones, as every command a grant admits does.
std::string policy_map(std::ostringstream& out, const std::string& prefix,
                       const std::map<std::string, std::vector<allow_entry>>& rules,
                       std::map<std::vector<std::string>, std::string>& labels) {
  if (rules.empty()) return "{}";
  const auto label_span = [&](const std::vector<std::string>& list) -> std::string {
    if (list.empty()) return "{}";
    auto it = labels.find(list);
    if (it == labels.end()) {
      const std::string name = "k_labels_" + std::to_string(labels.size());
      string_array(out, name, list);
      it = labels.emplace(list, name).first;
    }
    return it->second;
  };
  std::vector<std::pair<std::vector<allow_entry>, std::string>> lists;  // entry list, array name
  std::vector<std::string> entry_names;
  for (const auto& rule : rules) {
    const std::vector<allow_entry>& entries = rule.second;
    auto same = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return l.first == entries; });
    if (same == lists.end()) {
      std::vector<std::pair<std::string, std::string>> spans;
      for (const auto& e : entries) spans.emplace_back(label_span(e.windows), label_span(e.webviews));
      const std::string name = prefix + "_" + std::to_string(lists.size());
      out << "constexpr gen::allow_entry " << name << "[] = {\n";
      for (std::size_t i = 0; i < entries.size(); ++i) {
        out << "    {.local = " << bool_literal(entries[i].local)
            << ", .url_pattern = " << sv(entries[i].url_pattern) << ", .windows = " << spans[i].first
            << ", .webviews = " << spans[i].second << "},\n";
      }
      out << "};\n";
      lists.emplace_back(entries, name);
      same = lists.end() - 1;
    }
    entry_names.push_back(same->second);
  }
  out << "constexpr gen::command_rule " << prefix << "[] = {\n";
  std::size_t n = 0;
  for (const auto& [command, entries] : rules) {
    out << "    {.command = " << sv(command) << ", .entries = " << entry_names[n++] << "},\n";
  }
  out << "};\n";
  return prefix;
}

void open_namespace(std::ostringstream& out, std::string_view ns) {
  out << "namespace " << ns << " {\n";
}
void close_namespace(std::ostringstream& out, std::string_view ns) {
  out << "}  // namespace " << ns << "\n";
}

}  // namespace

bool is_cpp_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!alpha && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool is_cpp_namespace(std::string_view s) {
  std::size_t start = 0;
  while (true) {
    const std::size_t sep = s.find("::", start);
    if (!is_cpp_identifier(
            s.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start)))
      return false;
    if (sep == std::string_view::npos) return true;
    start = sep + 2;
  }
}

std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      out += '\\';
      out += static_cast<char>('0' + (b >> 6));
      out += static_cast<char>('0' + ((b >> 3) & 7));
      out += static_cast<char>('0' + (b & 7));
    }
  }
  out += '"';
  return out;
}

std::string emit_source(const application_data& data, const emit_options& options) {
  const manifest_source& m = data.manifest;
  std::ostringstream out;
  std::uint64_t plain = 0;
  std::uint64_t packed = 0;
  for (const auto& a : data.assets) plain += a.size, packed += a.brotli.size();

  out << "// Generated by kova-embed from " << options.source_label
      << ". Do not edit: change the sources and rebuild.\n"
      << "// " << data.assets.size() << " asset(s), " << plain << " bytes (" << packed << " compressed); "
      << data.policy.allowed.size() << " allowed and " << data.policy.denied.size() << " denied command(s).\n"
      << "#include \"" << options.header_name << "\"\n\n"
      << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n";
  open_namespace(out, options.ns);
  out << "namespace {\n\nusing namespace std::string_view_literals;\nnamespace gen = "
         "webshell::generated;\n\n";

  // Asset table: compressed bytes, entries in key order, the perfect hash's slots.
  out << "// Asset table.\n";
  for (std::size_t i = 0; i < data.assets.size(); ++i) {
    const auto& a = data.assets[i];
    out << "// " << cpp_string_literal(a.key) << ": " << a.media_type << ", " << a.size << " bytes\n";
    byte_array(out, "k_asset_" + std::to_string(i), a.brotli);
  }
  out << "constexpr gen::asset k_assets[] = {\n";
  for (std::size_t i = 0; i < data.assets.size(); ++i) {
    const auto& a = data.assets[i];
    out << "    {.key = " << sv(a.key) << ", .media_type = " << sv(a.media_type) << ", .brotli = k_asset_"
        << i << "},\n";
  }
  out << "};\nconstexpr std::int32_t k_asset_slots[] = {";
  for (std::size_t i = 0; i < data.hash.slots.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << data.hash.slots[i] << ',';
  }
  out << "\n};\n";
  std::vector<std::pair<std::string, std::string>> pages;  // key, array name
  for (std::size_t i = 0; i < data.assets.size(); ++i) {
    if (data.assets[i].csp_hashes.empty()) continue;
    pages.emplace_back(data.assets[i].key,
                       string_array(out, "k_page_hashes_" + std::to_string(i), data.assets[i].csp_hashes));
  }
  std::string page_hashes = "{}";
  if (!pages.empty()) {
    out << "constexpr gen::page_hashes k_page_hashes[] = {\n";
    for (const auto& [key, name] : pages)
      out << "    {.key = " << sv(key) << ", .hashes = " << name << "},\n";
    out << "};\n";
    page_hashes = "k_page_hashes";
  }

  out << "\n// Default window icon: " << data.icon.width << " x " << data.icon.height
      << " RGBA, straight alpha.\n";
  byte_array(out, "k_icon_rgba", data.icon.rgba);

  out << "\n// Manifest.\n";
  std::string windows = "{}";
  if (!m.windows.empty()) {
    out << "constexpr gen::window_config k_windows[] = {\n";
    for (const auto& w : m.windows) {
      out << "    {.label = " << sv(w.label) << ", .url = " << sv(w.url) << ", .title = " << sv(w.title)
          << ", .width = " << double_literal(w.width) << ", .height = " << double_literal(w.height)
          << ", .resizable = " << bool_literal(w.resizable) << "},\n";
    }
    out << "};\n";
    windows = "k_windows";
  }
  const std::string icons = string_array(out, "k_bundle_icons", m.icons);

  out << "\n// Access policy.\n";
  std::map<std::vector<std::string>, std::string> labels;
  const std::string allowed = policy_map(out, "k_allowed", data.policy.allowed, labels);
  const std::string denied = policy_map(out, "k_denied", data.policy.denied, labels);

  out << "\n}  // namespace\n\n"
      << "constinit const webshell::generated::application " << options.symbol << "{\n"
      << "    .app =\n        {\n"
      << "            .product_name = " << sv(m.product_name) << ",\n"
      << "            .version = " << sv(m.version) << ",\n"
      << "            .identifier = " << sv(m.identifier) << ",\n"
      << "            .frontend_dist = " << sv(m.frontend_dist) << ",\n"
      << "            .dev_url = " << sv(m.dev_url) << ",\n"
      << "            .windows = " << windows << ",\n"
      << "            .global_script_interface = " << bool_literal(m.global_script_interface) << ",\n"
      << "            .csp = " << sv(m.csp.value_or("")) << ",\n"
      << "            .freeze_prototype = " << bool_literal(m.freeze_prototype) << ",\n"
      << "            .bundle_icons = " << icons << ",\n"
      << "            .minimum_system_version = " << sv(m.minimum_system_version) << ",\n"
      << "        },\n"
      << "    .package =\n        {\n"
      << "            .name = " << sv(m.product_name) << ",\n"
      << "            .version = " << sv(m.version) << ",\n"
      << "            .authors = " << sv(m.authors) << ",\n"
      << "            .description = " << sv(data.package_description) << ",\n"
      << "            .package_name = " << sv(m.package_name) << ",\n"
      << "        },\n"
      << "    .assets =\n        {\n"
      << "            .entries = k_assets,\n"
      << "            .slots = k_asset_slots,\n"
      << "            .seed = " << data.hash.seed
      << "u,\n"
      // The shell's own scripts go into pages as user scripts, which a page's policy does not govern,
      // so no hash applies to every page.
      << "            .global_csp_hashes = {},\n"
      << "            .page_csp_hashes = " << page_hashes << ",\n"
      << "        },\n"
      << "    .default_icon = {.rgba = k_icon_rgba, .width = " << data.icon.width
      << "u, .height = " << data.icon.height << "u},\n"
      << "    .policy = {.allowed = " << allowed << ", .denied = " << denied << "},\n"
      << "};\n\n";
  close_namespace(out, options.ns);
  return std::move(out).str();
}

std::string emit_header(const application_data& data, const emit_options& options) {
  const manifest_source& m = data.manifest;
  std::ostringstream out;
  out << "// Generated by kova-embed from " << options.source_label
      << ". Do not edit: change the sources and rebuild.\n"
      << "#pragma once\n\n#include <string_view>\n\n#include \"webshell/generated.hpp\"\n\n";
  open_namespace(out, options.ns);
  out << "\n// The application's compiled-in description: manifest, package information, asset table, "
         "default\n"
      << "// window icon and resolved access policy.\n"
      << "extern const webshell::generated::application " << options.symbol << ";\n\n"
      << "// The manifest's identity values as constants, so that every use of them has the manifest as its\n"
      << "// one source.\n"
      << "inline constexpr std::string_view k_product_name = " << cpp_string_literal(m.product_name) << ";\n"
      << "inline constexpr std::string_view k_version = " << cpp_string_literal(m.version) << ";\n"
      << "inline constexpr std::string_view k_identifier = " << cpp_string_literal(m.identifier) << ";\n\n";
  close_namespace(out, options.ns);
  return std::move(out).str();
}

}  // namespace kova_embed
