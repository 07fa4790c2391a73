// Reading the access-policy sources and resolving the grants at build time.
#include "policy.hpp"

#include <algorithm>
#include <set>

#include "strict_json.hpp"
#include "try.hpp"

namespace kova_embed {

namespace {

using support::fail;
namespace fs = std::filesystem;

// Permission, module and capability identifiers: lower-case words joined by "-" ("allow-name").
bool is_identifier(std::string_view s) {
  // The empty test must come first, because front() and back() need at least one character. Digits
  // are accepted too, so "allow-2" passes while "allow--name" and "-allow" do not.
  if (s.empty() || s.front() == '-' || s.back() == '-' || s.find("--") != std::string_view::npos)
    return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Command names, window and web-view patterns: printable, without blanks, since the bridge compares
// them byte for byte and a stray blank would silently never match.
bool is_plain_token(std::string_view s) {
  // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would
  // otherwise be negative and fail the comparison with 0x20.
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7F; });
}

// Checks a list that was already read through `r`; the reader serves only to build the message
// with its file and key path. An empty list passes, so callers that need an entry test for that
// themselves.
support::result<void> check_tokens(object_reader& r, std::string_view key,
                                   const std::vector<std::string>& items, std::string_view what) {
  // Holds views into `items`, which is not changed while the set exists, so the strings are not
  // copied.
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Zero-based, as in "urls[2]" for the third entry.
    const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
    if (!is_plain_token(items[i])) {
      return tl::unexpected(r.fault(at, quoted_text(items[i]) + " is not a " + std::string(what) +
                                            " (empty, or holds a blank or control character)"));
    }
    if (!seen.insert(items[i]).second)
      return tl::unexpected(r.fault(at, quoted_text(items[i]) + " is listed twice"));
  }
  return {};
}

// Reads one object of a "permissions" list. Every accepted key has to be read before finish()
// runs, because finish() reports whatever was not asked for as unknown.
support::result<permission> parse_permission(object_reader& r) {
  permission p;
  KOVA_TRY(identifier, r.required_string("identifier"));
  // "default" is reserved because resolve_policy takes "module:default" to mean the module's
  // default set; a permission of that name could not be reached.
  if (!is_identifier(identifier) || identifier == "default") {
    return tl::unexpected(
        r.fault("identifier",
                quoted_text(identifier) +
                    " is not a permission identifier (lower-case words joined by \"-\", not \"default\")"));
  }
  p.identifier = std::move(identifier);
  // Reading the value also marks the key as known. Without this call finish() would reject a file
  // that has a description.
  KOVA_TRY(description, r.optional_string("description"));
  (void)description;  // documentation for readers of the file; not compiled in
  KOVA_TRY(commands, r.object("commands"));
  KOVA_TRY(allow, commands.string_list("allow"));
  // A missing "allow" has already failed in string_list, which got no fallback, so this catches a
  // list written as [].
  if (allow.empty()) return tl::unexpected(commands.fault("allow", "allows no command"));
  if (auto ok = check_tokens(commands, "allow", allow, "command name"); !ok)
    return tl::unexpected(ok.error());
  if (auto done = commands.finish(); !done) return tl::unexpected(done.error());
  p.allow = std::move(allow);
  if (auto done = r.finish(); !done) return tl::unexpected(done.error());
  return p;
}

// Returns a pointer into m.permissions, or null when the identifier is absent. Adding to that
// vector may move its elements, so keep the pointer only once the manifest is complete.
const permission* find_permission(const permission_manifest& m, std::string_view identifier) {
  for (const auto& p : m.permissions) {
    if (p.identifier == identifier) return &p;
  }
  return nullptr;
}

// The body shared by a built-in module (which has a default set) and an application permission file.
support::result<permission_manifest> parse_manifest_object(object_reader& r, std::string module) {
  // An empty module name selects the application form, which has no default set. A "default" key
  // in such a file is then never read, and the last finish() reports it as unknown.
  permission_manifest m;
  m.module = std::move(module);
  m.file = r.file();
  KOVA_TRY(permissions, r.object_list("permissions"));
  for (auto& item : permissions) {
    KOVA_TRY(p, parse_permission(item));
    // Looks among the permissions stored so far, so the fault lands on the later of two equal
    // identifiers.
    if (find_permission(m, p.identifier) != nullptr) {
      return tl::unexpected(
          item.fault("identifier", "the identifier " + quoted_text(p.identifier) + " is used twice"));
    }
    m.permissions.push_back(std::move(p));
  }
  // object_list returns an empty list for a missing key, so this covers both an absent
  // "permissions" and an empty one.
  if (m.permissions.empty()) return tl::unexpected(r.fault("defines no permission"));
  if (!m.module.empty()) {
    KOVA_TRY(default_set, r.object("default"));
    KOVA_TRY(description, default_set.optional_string("description"));
    (void)description;
    KOVA_TRY(names, default_set.string_list("permissions"));
    if (names.empty()) return tl::unexpected(default_set.fault("permissions", "the set names no permission"));
    if (auto ok = check_tokens(default_set, "permissions", names, "permission identifier"); !ok)
      return tl::unexpected(ok.error());
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Settles here that every name of the default set exists. resolve_policy relies on it: it
      // dereferences the result of find_permission for these names without a null test.
      if (find_permission(m, names[i]) == nullptr) {
        return tl::unexpected(default_set.fault("permissions[" + std::to_string(i) + "]",
                                                "unknown permission " + quoted_text(names[i])));
      }
    }
    if (auto done = default_set.finish(); !done) return tl::unexpected(done.error());
    // Stored only after all names are checked, and moved last because the checks above still read
    // `names`.
    m.default_set = std::move(names);
  }
  if (auto done = r.finish(); !done) return tl::unexpected(done.error());
  return m;
}

// Every "*.json" regular file of `dir`, by name; nothing when the directory does not exist.
support::result<std::vector<fs::path>> json_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return out;
  if (!fs::is_directory(dir, ec)) return fail(dir.string() + ": not a directory");
  // When increment fails it sets `ec` and leaves the iterator at the end, so the test after the
  // loop tells a failed listing from a finished one.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".json" && it->is_regular_file(ec)) out.push_back(it->path());
  }
  if (ec) return fail(dir.string() + ": cannot be listed: " + ec.message());
  // Directory iteration has no specified order. Sorting keeps the order of the grants, and so of
  // the entries in the resolved policy, the same from one machine to the next.
  std::sort(out.begin(), out.end());
  return out;
}

// Appends the entries not yet in the list and keeps the first position of a repeated one. Equality
// covers all fields, including the order of the window and web-view patterns, so the same patterns
// in another order count as a different entry.
void add_entries(std::vector<allow_entry>& list, const std::vector<allow_entry>& entries) {
  for (const auto& e : entries) {
    if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
  }
}

}  // namespace

support::result<std::vector<permission_manifest>> parse_builtin_permissions(const nlohmann::json& value,
                                                                            const std::string& file) {
  // open() fails unless the value is an object, so the loop below can treat the item keys as
  // module names.
  KOVA_TRY(root, object_reader::open(value, file, ""));
  std::vector<permission_manifest> out;
  for (const auto& item : value.items()) {
    const std::string& module = item.key();
    if (!is_identifier(module))
      return tl::unexpected(root.fault(module, "is not a module name (lower-case words joined by \"-\")"));
    // Reading every key by its own name leaves no unknown key at the top level, which is why no
    // finish() follows for `root`.
    KOVA_TRY(reader, root.object(module));
    KOVA_TRY(m, parse_manifest_object(reader, module));
    out.push_back(std::move(m));
  }
  return out;
}

support::result<permission_manifest> parse_permission_file(const nlohmann::json& value,
                                                           const std::string& file) {
  KOVA_TRY(root, object_reader::open(value, file, ""));
  // The empty module name marks an application file: no default set is read, and its permissions
  // are referred to without a "module:" prefix.
  return parse_manifest_object(root, "");
}

// Reads one grant and refuses one that could have no effect: without a window or web view, without
// a local or remote page, or without a permission. Whether the permissions exist and the URL
// patterns compile is left to resolve_policy, which knows the modules and the origin.
support::result<capability> parse_capability(const nlohmann::json& value, const std::string& file) {
  KOVA_TRY(r, object_reader::open(value, file, ""));
  capability c;
  c.file = file;
  KOVA_TRY(identifier, r.required_string("identifier"));
  if (!is_identifier(identifier)) {
    return tl::unexpected(r.fault(
        "identifier",
        quoted_text(identifier) + " is not a capability identifier (lower-case words joined by \"-\")"));
  }
  c.identifier = std::move(identifier);
  KOVA_TRY(description, r.optional_string("description"));
  (void)description;
  // The empty fallback makes the key optional. Either list may be left out, but the test further
  // down refuses a grant where both are empty.
  KOVA_TRY(windows, r.string_list("windows", std::vector<std::string>{}));
  if (auto ok = check_tokens(r, "windows", windows, "window label pattern"); !ok)
    return tl::unexpected(ok.error());
  KOVA_TRY(webviews, r.string_list("webviews", std::vector<std::string>{}));
  if (auto ok = check_tokens(r, "webviews", webviews, "web-view label pattern"); !ok)
    return tl::unexpected(ok.error());
  if (windows.empty() && webviews.empty())
    return tl::unexpected(r.fault("names no window and no web view, so it admits nothing"));
  c.windows = std::move(windows);
  c.webviews = std::move(webviews);
  // Local pages have to be admitted explicitly: a file without this key gets false.
  KOVA_TRY(local, r.boolean("local", false));
  c.local = local;
  // Only an absent key gives no reader; "remote": null is refused, because null is not an object.
  KOVA_TRY(remote, r.optional_object("remote"));
  if (remote) {
    // Within "remote" the key "urls" is required, though its list may be empty. With "local": true
    // that is accepted and adds no remote entry; without it the next test refuses the grant.
    KOVA_TRY(urls, remote->string_list("urls"));
    if (auto ok = check_tokens(*remote, "urls", urls, "URL pattern"); !ok) return tl::unexpected(ok.error());
    if (auto done = remote->finish(); !done) return tl::unexpected(done.error());
    c.remote_urls = std::move(urls);
  }
  if (!c.local && c.remote_urls.empty()) {
    return tl::unexpected(r.fault(
        "admits neither local pages (\"local\": true) nor remote ones (\"remote\": {\"urls\": [...]})"));
  }
  // Only the form of a token is checked, not is_identifier, because a reference may hold the ":"
  // between module and permission.
  KOVA_TRY(permissions, r.string_list("permissions"));
  if (permissions.empty()) return tl::unexpected(r.fault("permissions", "the grant names no permission"));
  if (auto ok = check_tokens(r, "permissions", permissions, "permission reference"); !ok)
    return tl::unexpected(ok.error());
  c.permissions = std::move(permissions);
  if (auto done = r.finish(); !done) return tl::unexpected(done.error());
  return c;
}

support::result<policy_sources> read_policy_sources(const fs::path& builtin_file,
                                                    const fs::path& manifest_dir) {
  policy_sources sources;
  // The file of built-in permissions must exist, unlike the two directories. The first fault in a
  // file ends the reading, so no partial set of sources is returned.
  KOVA_TRY(builtin_json, read_json_file(builtin_file));
  KOVA_TRY(builtin, parse_builtin_permissions(builtin_json, builtin_file.string()));
  sources.builtin = std::move(builtin);
  KOVA_TRY(permission_files, json_files(manifest_dir / "permissions"));
  for (const auto& file : permission_files) {
    KOVA_TRY(json, read_json_file(file));
    KOVA_TRY(m, parse_permission_file(json, file.string()));
    sources.application.push_back(std::move(m));
  }
  KOVA_TRY(capability_files, json_files(manifest_dir / "capabilities"));
  for (const auto& file : capability_files) {
    KOVA_TRY(json, read_json_file(file));
    KOVA_TRY(c, parse_capability(json, file.string()));
    sources.capabilities.push_back(std::move(c));
  }
  return sources;
}

support::result<resolved_policy> resolve_policy(const policy_sources& sources,
                                                const resolve_options& options) {
  // The maps in this function hold pointers into `sources`, which is const here and outlives them.
  // std::less<> lets the lookups below use a string_view without building a string.
  std::map<std::string, const permission_manifest*, std::less<>> modules;
  for (const auto& m : sources.builtin) {
    // emplace does not overwrite, so a false second member means that the name was already taken.
    if (!modules.emplace(m.module, &m).second)
      return fail(m.file + ": the module " + quoted_text(m.module) + " is defined twice");
  }
  // Application permissions share one name space across their files.
  std::map<std::string, const permission*, std::less<>> application;
  // References to application permissions carry no file name, so an identifier repeated in a
  // second file would be ambiguous.
  for (const auto& m : sources.application) {
    for (const auto& p : m.permissions) {
      if (!application.emplace(p.identifier, &p).second) {
        return fail(m.file + ": the permission " + quoted_text(p.identifier) +
                    " is also defined in another permission file");
      }
    }
  }

  // The grants to compile in, in the order the manifest lists them (or by file name).
  std::vector<const capability*> active;
  // The keys are views of the identifiers inside `sources`. After a failed emplace the entry
  // exists, so by_id[c.identifier] in the message finds the earlier capability and inserts
  // nothing.
  std::map<std::string_view, const capability*> by_id;
  for (const auto& c : sources.capabilities) {
    if (!by_id.emplace(c.identifier, &c).second) {
      return fail(c.file + ": identifier: the capability " + quoted_text(c.identifier) +
                  " is also defined in " + by_id[c.identifier]->file);
    }
  }
  // With a list in the manifest, the list and the files must match in both directions. A list that
  // is present but empty is not the same as none: it then fails on the first capability file
  // found.
  if (options.enabled) {
    for (std::size_t i = 0; i < options.enabled->size(); ++i) {
      const std::string& id = (*options.enabled)[i];
      const auto it = by_id.find(id);
      const std::string at = options.manifest_file + ": app.security.capabilities[" + std::to_string(i) + "]";
      if (it == by_id.end()) return fail(at + ": no capability file defines " + quoted_text(id));
      // Compares addresses, which works because by_id and the loops all point at the elements of
      // sources.capabilities.
      if (std::find(active.begin(), active.end(), it->second) != active.end())
        return fail(at + ": " + quoted_text(id) + " is listed twice");
      active.push_back(it->second);
    }
    // Iterates by reference because &c must be the address of the stored element; a copy would
    // match nothing in `active`.
    for (const auto& c : sources.capabilities) {
      if (std::find(active.begin(), active.end(), &c) == active.end()) {
        return fail(c.file + ": the capability " + quoted_text(c.identifier) +
                    " is not listed in app.security.capabilities of " + options.manifest_file +
                    " (list it, or remove the file)");
      }
    }
  } else {
    for (const auto& c : sources.capabilities) active.push_back(&c);
  }

  resolved_policy policy;
  for (const capability* c : active) {
    // The execution contexts of this grant: local first, then the remote patterns in order.
    std::vector<allow_entry> entries;
    // The entries are built once per grant and then added to every command it allows. A grant with
    // "local": true and two URLs yields three entries.
    if (c->local) entries.push_back(allow_entry{true, "", c->windows, c->webviews});
    for (std::size_t i = 0; i < c->remote_urls.size(); ++i) {
      const std::string at = c->file + ": remote.urls[" + std::to_string(i) + "]";
      auto pattern = substitute_placeholders(c->remote_urls[i], options.origin);
      if (!pattern) return fail(at + ": " + pattern.error().message);
      if (auto ok = options.check_pattern(*pattern); !ok) {
        return fail(at + ": " + quoted_text(*pattern) + " is not a valid URL pattern: " + ok.error().message);
      }
      entries.push_back(allow_entry{false, std::move(*pattern), c->windows, c->webviews});
    }

    // The permissions the grant names: "module:default", "module:identifier" or an application one.
    for (std::size_t i = 0; i < c->permissions.size(); ++i) {
      const std::string& ref = c->permissions[i];
      const std::string at = c->file + ": permissions[" + std::to_string(i) + "]";
      std::vector<const permission*> granted;
      // Splits at the first colon: "app:allow-name" gives the module "app" and the name
      // "allow-name". In "a:b:c" the name would be "b:c", which no permission can have, since
      // identifiers hold no colon.
      if (const std::size_t colon = ref.find(':'); colon != std::string::npos) {
        const std::string_view module = std::string_view(ref).substr(0, colon);
        const std::string_view name = std::string_view(ref).substr(colon + 1);
        const auto m = modules.find(module);
        if (m == modules.end()) {
          return fail(at + ": unknown permission " + quoted_text(ref) + " (there is no built-in module " +
                      quoted_text(module) + ")");
        }
        // Expands to the permissions the module lists as its default set, whose names
        // parse_manifest_object has verified.
        if (name == "default") {
          for (const auto& id : m->second->default_set) granted.push_back(find_permission(*m->second, id));
        } else if (const permission* p = find_permission(*m->second, name)) {
          granted.push_back(p);
        }
      } else if (const auto p = application.find(ref); p != application.end()) {
        granted.push_back(p->second);
      }
      // One test for two misses: a known module without that permission, and a reference without a
      // colon that no application file defines.
      if (granted.empty()) return fail(at + ": unknown permission " + quoted_text(ref));
      for (const permission* p : granted) {
        // policy[command] creates the list on first use. If two permissions of a grant allow the
        // same command, the second pass adds nothing, because add_entries skips equal entries;
        // entries of another grant follow those already there.
        for (const auto& command : p->allow) add_entries(policy[command], entries);
      }
    }
  }
  return policy;
}

}  // namespace kova_embed
