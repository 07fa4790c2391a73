// Reading and checking the manifest source file.
#include "manifest.hpp"

#include <cmath>
#include <set>

#include "support/semver.hpp"
#include "strict_json.hpp"
#include "try.hpp"

namespace kova_embed {

namespace {

using support::fail;
using support::parse_semver;

bool has_control_char(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A reverse domain name such as "app.kova.desktop": packaging uses it as the bundle identifier, which
// allows ASCII letters, digits, "-" and "." only, in at least two non-empty segments.
bool is_reverse_domain(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.' || s.find("..") != std::string_view::npos)
    return false;
  if (s.find('.') == std::string_view::npos) return false;
  for (const char c : s) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// "10.13" or "10.13.6": what the bundle's minimum system version key takes.
bool is_dotted_version(std::string_view s) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view part =
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts <= 3;
}

// A package name as package managers take it: lower-case letters, digits, "-", "+" and ".",
// starting with a letter or digit.
bool is_package_name(std::string_view s) {
  if (s.size() < 2) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum && (i == 0 || (c != '-' && c != '+' && c != '.'))) return false;
  }
  return true;
}

support::result<std::string> non_empty_text(object_reader& r, std::string_view key) {
  KOVA_TRY(text, r.required_string(key));
  if (text.empty()) return tl::unexpected(r.fault(key, "must not be empty"));
  if (has_control_char(text)) return tl::unexpected(r.fault(key, "must not hold control characters"));
  return text;
}

support::result<window_source> parse_window(object_reader& r, const std::string& product_name) {
  window_source w;
  KOVA_TRY(label, non_empty_text(r, "label"));
  w.label = std::move(label);
  KOVA_TRY(url, r.optional_string("url"));
  w.url = url.value_or("index.html");
  KOVA_TRY(title, r.optional_string("title"));
  w.title = title.value_or(product_name);
  for (auto [key, target] : {std::pair<const char*, double*>{"width", &w.width}, {"height", &w.height}}) {
    KOVA_TRY(number, r.optional_number(key));
    if (number) {
      if (!std::isfinite(*number) || *number <= 0)
        return tl::unexpected(r.fault(key, "must be a positive number"));
      *target = *number;
    }
  }
  KOVA_TRY(resizable, r.boolean("resizable", true));
  w.resizable = resizable;
  if (auto done = r.finish(); !done) return tl::unexpected(done.error());
  return w;
}

}  // namespace

support::result<manifest_source> parse_manifest(const nlohmann::json& value,
                                                const std::filesystem::path& file) {
  manifest_source m;
  m.file = file.string();
  m.dir = file.parent_path();
  KOVA_TRY(root, object_reader::open(value, m.file, ""));

  // Identity.
  KOVA_TRY(product_name, non_empty_text(root, "productName"));
  m.product_name = std::move(product_name);
  KOVA_TRY(version, root.required_string("version"));
  if (auto parsed = parse_semver(version); !parsed) {
    return tl::unexpected(root.fault(
        "version", quoted_text(version) + " is not a semantic version: " + parsed.error().message));
  }
  m.version = std::move(version);
  KOVA_TRY(identifier, root.required_string("identifier"));
  if (!is_reverse_domain(identifier)) {
    return tl::unexpected(root.fault(
        "identifier", quoted_text(identifier) +
                          " is not a reverse domain name (ASCII letters, digits, \"-\", at least two "
                          "segments joined by \".\")"));
  }
  m.identifier = std::move(identifier);

  // Build.
  KOVA_TRY(build, root.object("build"));
  KOVA_TRY(frontend_dist, non_empty_text(build, "frontendDist"));
  m.frontend_dist = std::move(frontend_dist);
  KOVA_TRY(dev_url, build.optional_string("devUrl"));
  if (dev_url) {
    if (!dev_url->starts_with("http://") && !dev_url->starts_with("https://")) {
      return tl::unexpected(
          build.fault("devUrl", quoted_text(*dev_url) + " is not an http or https address"));
    }
    m.dev_url = std::move(*dev_url);
  }
  if (auto done = build.finish(); !done) return tl::unexpected(done.error());

  // Application and security.
  KOVA_TRY(app, root.optional_object("app"));
  if (app) {
    KOVA_TRY(windows, app->object_list("windows"));
    std::set<std::string> labels;
    for (auto& w : windows) {
      KOVA_TRY(window, parse_window(w, m.product_name));
      if (!labels.insert(window.label).second) {
        return tl::unexpected(
            w.fault("label", "the window label " + quoted_text(window.label) + " is used twice"));
      }
      m.windows.push_back(std::move(window));
    }
    KOVA_TRY(global_script, app->boolean("withGlobalScriptInterface", false));
    m.global_script_interface = global_script;
    KOVA_TRY(security, app->optional_object("security"));
    if (security) {
      KOVA_TRY(csp, security->optional_string("csp"));
      if (csp && (csp->empty() || has_control_char(*csp))) {
        return tl::unexpected(security->fault("csp", "must be null or a non-empty policy on one line"));
      }
      m.csp = std::move(csp);
      KOVA_TRY(freeze, security->boolean("freezePrototype", false));
      m.freeze_prototype = freeze;
      KOVA_TRY(capabilities, security->optional_string_list("capabilities"));
      m.capabilities = std::move(capabilities);
      if (auto done = security->finish(); !done) return tl::unexpected(done.error());
    }
    if (auto done = app->finish(); !done) return tl::unexpected(done.error());
  }

  // Bundle.
  KOVA_TRY(bundle, root.object("bundle"));
  KOVA_TRY(icons, bundle.string_list("icon"));
  if (icons.empty())
    return tl::unexpected(bundle.fault("icon", "must name at least the PNG of the default window icon"));
  for (std::size_t i = 0; i < icons.size(); ++i) {
    if (icons[i].empty()) return tl::unexpected(bundle.fault("icon[" + std::to_string(i) + "]", "is empty"));
  }
  m.icons = std::move(icons);
  KOVA_TRY(macos, bundle.optional_object("macOS"));
  if (macos) {
    KOVA_TRY(minimum, macos->optional_string("minimumSystemVersion"));
    if (minimum && !is_dotted_version(*minimum)) {
      return tl::unexpected(macos->fault("minimumSystemVersion",
                                         quoted_text(*minimum) + " is not a version such as \"10.13\""));
    }
    m.minimum_system_version = minimum.value_or("");
    if (auto done = macos->finish(); !done) return tl::unexpected(done.error());
  }
  if (auto done = bundle.finish(); !done) return tl::unexpected(done.error());

  // Package information.
  KOVA_TRY(package, root.object("package"));
  KOVA_TRY(authors, non_empty_text(package, "authors"));
  m.authors = std::move(authors);
  KOVA_TRY(description, non_empty_text(package, "description"));
  m.description = std::move(description);
  KOVA_TRY(package_name, package.required_string("packageName"));
  if (!is_package_name(package_name)) {
    return tl::unexpected(package.fault(
        "packageName", quoted_text(package_name) +
                           " is not a package name (lower-case letters, digits, \"-\", \"+\", \".\")"));
  }
  m.package_name = std::move(package_name);
  if (auto done = package.finish(); !done) return tl::unexpected(done.error());

  if (auto done = root.finish(); !done) return tl::unexpected(done.error());
  return m;
}

}  // namespace kova_embed
