// Reading and checking the manifest source file.
#include "manifest.hpp"

#include "strict_json.hpp"
#include "support/semver.hpp"
#include "try.hpp"

namespace kova_embed {

namespace {

using support::fail;
using support::parse_semver;

// Scans byte by byte and stops at the first hit. UTF-8 text passes, since its multi-byte sequences
// use only bytes from 0x80 up; tab and newline count as control characters.
bool has_control_char(std::string_view s) {
  for (const char c : s) {
    // The cast matters where plain char is signed: a byte such as 0xC3 would otherwise be
    // negative, compare below 0x20 and make accented text fail.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A reverse domain name such as "app.kova.desktop": packaging uses it as the bundle identifier, which
// allows ASCII letters, digits, "-" and "." only, in at least two non-empty segments.
bool is_reverse_domain(std::string_view s) {
  // The empty test has to come first, because front() and back() are undefined on an empty view.
  // Together with the ".." search, these tests rule out empty segments at the start, end and
  // middle.
  if (s.empty() || s.front() == '.' || s.back() == '.' || s.find("..") != std::string_view::npos)
    return false;
  // With empty segments already excluded, one dot is enough to prove two segments: "a.b" passes,
  // "desktop" does not.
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
  // Walks the text part by part. "10.13.6" has dots at 2 and 5, giving "10", "13" and "6", so
  // parts ends at 3.
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view part =
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The empty test covers empty input as well as leading, doubled and trailing dots. For "10."
    // the second round starts at 3, the view's size, where substr still returns an empty view
    // instead of throwing.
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
    // At index 0 the punctuation is refused before it is even looked at, so "a+" passes and "+a"
    // fails. Upper-case letters fail at every position.
    if (!alnum && (i == 0 || (c != '-' && c != '+' && c != '.'))) return false;
  }
  return true;
}

// Faults are built through the reader that owns the key, so the caller can pass the error on
// unchanged. Text of only spaces passes, since 0x20 is not a control character.
support::result<std::string> non_empty_text(object_reader& r, std::string_view key) {
  KOVA_TRY(text, r.required_string(key));
  if (text.empty()) return tl::unexpected(r.fault(key, "must not be empty"));
  if (has_control_char(text)) return tl::unexpected(r.fault(key, "must not hold control characters"));
  return text;
}

}  // namespace

// Works through the sections in turn and returns at the first fault, so a caller gets either a
// manifest that passed every check or one error, never a partly filled result.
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
  // The parse result serves only as a check; the text is stored as written. The move into m has to
  // wait until after this, because the error message still quotes version.
  if (auto parsed = parse_semver(version); !parsed) {
    return tl::unexpected(root.fault(
        "version", quoted_text(version) + " is not a semantic version: " + parsed.error().message));
  }
  m.version = std::move(version);
  // Read without non_empty_text, since is_reverse_domain already refuses empty text and control
  // characters.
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
  // The keys below name behaviours the shell does not have; each accepts only the value that says so
  // (or is left out), so that a manifest cannot promise more than the program does.
  if (auto ok = build.only("devUrl", nullptr, "the frontend directory is the only built-in frontend"); !ok)
    return tl::unexpected(ok.error());
  // Each reader is finished only after the last of its keys has been asked for; a key read added
  // later belongs above this call.
  if (auto done = build.finish(); !done) return tl::unexpected(done.error());

  // Application and security.
  KOVA_TRY(app, root.optional_object("app"));
  // Without this section, the script interface flag and the capabilities keep the values
  // manifest_source starts with.
  if (app) {
    if (auto ok =
            app->only("windows", nlohmann::json::array(), "the application creates its one window itself");
        !ok)
      return tl::unexpected(ok.error());
    KOVA_TRY(global_script, app->boolean("withGlobalScriptInterface", false));
    m.global_script_interface = global_script;
    KOVA_TRY(security, app->optional_object("security"));
    if (security) {
      if (auto ok = security->only("csp", nullptr, "the shell sends no content-security policy"); !ok)
        return tl::unexpected(ok.error());
      if (auto ok = security->only("freezePrototype", false,
                                   "the shell does not freeze the page's object prototype");
          !ok)
        return tl::unexpected(ok.error());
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
  // The index goes into the reported key, so an empty second entry is reported as "icon[1]".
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
    if (auto done = macos->finish(); !done) return tl::unexpected(done.error());
  }
  if (auto done = bundle.finish(); !done) return tl::unexpected(done.error());

  // Package information.
  KOVA_TRY(package, root.object("package"));
  if (auto authors = non_empty_text(package, "authors"); !authors) return tl::unexpected(authors.error());
  KOVA_TRY(description, non_empty_text(package, "description"));
  m.description = std::move(description);
  KOVA_TRY(package_name, package.required_string("packageName"));
  if (!is_package_name(package_name)) {
    return tl::unexpected(package.fault(
        "packageName", quoted_text(package_name) +
                           " is not a package name (lower-case letters, digits, \"-\", \"+\", \".\")"));
  }
  if (auto done = package.finish(); !done) return tl::unexpected(done.error());

  // The root comes last because "package", read just above, is also one of its keys.
  if (auto done = root.finish(); !done) return tl::unexpected(done.error());
  return m;
}

}  // namespace kova_embed
