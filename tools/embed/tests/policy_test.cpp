// Resolving grants into the command -> allow-entries map: the order and shape of entries, default sets,
// and the refusals (unknown permission, bad pattern, capability list mismatches, strict files).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "policy.hpp"

namespace kova_embed {
namespace {

// The top-level key is the module name, and a grant uses it as a prefix: "app:default" or
// "app:allow-icon". The default set names two of the three permissions on purpose, so
// app.default_window_icon is missing from a policy that grants just the set, and a test can tell
// the set from the whole module.
const char* const k_builtin = R"({
  "app": {
    "default": {"permissions": ["allow-name", "allow-version"]},
    "permissions": [
      {"identifier": "allow-name", "commands": {"allow": ["app.name"]}},
      {"identifier": "allow-version", "commands": {"allow": ["app.version"]}},
      {"identifier": "allow-icon", "commands": {"allow": ["app.default_window_icon"]}}
    ]
  }
})";

// An application file has no module key and no default set, so a grant writes its permission bare,
// without a prefix. "app:allow-install-desktop-update" and a plain "default" are both refused for
// that reason.
const char* const k_app_permissions = R"({
  "permissions": [
    {"identifier": "allow-install-desktop-update", "commands": {"allow": ["install_desktop_update"]}}
  ]
})";

// A small world of policy sources with one grant; tests change the grant's JSON.
class policy_fixture : public testing::Test {
 protected:
  // Parses the two constant sources and the given capability, then resolves them together. An
  // error from parsing the capability and one from resolving it come back through the same result,
  // so a test can expect the message of either stage. The checks here are EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  support::result<resolved_policy> resolve(const std::string& capability_json,
                                           std::optional<std::vector<std::string>> enabled = std::nullopt) {
    policy_sources sources;
    auto builtin = parse_builtin_permissions(nlohmann::json::parse(k_builtin), "builtin.json");
    EXPECT_TRUE(builtin) << builtin.error().message;
    sources.builtin = std::move(*builtin);
    auto app = parse_permission_file(nlohmann::json::parse(k_app_permissions), "permissions/update.json");
    EXPECT_TRUE(app) << app.error().message;
    sources.application.push_back(std::move(*app));
    // The text must be well-formed JSON, since nlohmann::json::parse throws on a syntax error; the
    // tests vary what the document says, not its syntax.
    auto capability = parse_capability(nlohmann::json::parse(capability_json), "capabilities/main.json");
    if (!capability) return tl::unexpected(capability.error());
    sources.capabilities.push_back(std::move(*capability));
    resolve_options options;
    // No value and an empty list differ. With std::nullopt a capability file takes effect without
    // being listed anywhere, while an empty list enables none, so the same file is refused as not
    // listed.
    options.enabled = std::move(enabled);
    // This name is not opened here; it comes back in the messages about the list of enabled
    // capabilities.
    options.manifest_file = "kova.conf.json";
    // This origin fixes what the placeholders become: {production_host} is app.kova.app, and
    // {production_domain} is the host without its first label, kova.app.
    options.origin = *parse_production_origin("https://app.kova.app");
    // Takes the place of the real pattern compiler: a "(" anywhere counts as a syntax error and
    // all else passes. The pattern is recorded before it is judged, so a refused one is in
    // m_checked too.
    options.check_pattern = [this](std::string_view pattern) -> support::result<void> {
      m_checked.emplace_back(pattern);
      if (pattern.find('(') != std::string_view::npos) return support::fail("unbalanced group");
      return {};
    };
    return resolve_policy(sources, options);
  }

  // The argument is pasted in as raw JSON, so it has to be a complete array, brackets included.
  // The grant admits local pages and two remote patterns, which gives a granted command three
  // entries: one local and two remote.
  static std::string grant(const std::string& permissions) {
    return R"({"identifier": "main-capability", "windows": ["main"], "local": true,
               "remote": {"urls": ["https://{production_host}/**", "https://*.{production_domain}/**"]},
               "permissions": )" +
           permissions + "}";
  }

  // Patterns in the order the check received them, added up over all resolve calls of one test.
  // With three commands and two remote patterns it holds two strings, not six: a pattern is
  // checked once for the grant, not once per command.
  std::vector<std::string> m_checked;
};

TEST_F(policy_fixture, gives_each_command_local_then_remote_entries_in_order) {
  const auto policy = resolve(grant(R"(["app:default", "allow-install-desktop-update"])"));
  ASSERT_TRUE(policy) << policy.error().message;
  std::vector<std::string> commands;
  // Collects the keys in the map's own iteration order, so the comparison below fixes that order
  // as well as the set of commands.
  for (const auto& [command, entries] : *policy) commands.push_back(command);
  EXPECT_EQ(commands, (std::vector<std::string>{"app.name", "app.version", "install_desktop_update"}))
      << "the default set grants its permissions and nothing else of the module";
  const std::vector<std::string> main{"main"};
  const std::vector<allow_entry> expected = {{true, "", main, {}},
                                             {false, "https://app.kova.app/**", main, {}},
                                             {false, "https://*.kova.app/**", main, {}}};
  // Windows and URLs belong to the grant, not to a permission, so a module command and an
  // application command get equal entries.
  for (const auto& [command, entries] : *policy) EXPECT_EQ(entries, expected) << command;
  // Every pattern went through the compiler, after substitution.
  EXPECT_EQ(m_checked, (std::vector<std::string>{"https://app.kova.app/**", "https://*.kova.app/**"}));
}

// app.name is reached by two routes here, through the default set and by its own permission.
TEST_F(policy_fixture, a_command_granted_twice_keeps_one_set_of_entries) {
  const auto policy = resolve(grant(R"(["app:default", "app:allow-name", "app:allow-icon"])"));
  ASSERT_TRUE(policy) << policy.error().message;
  // One local entry plus two remote ones make three; adding the grant again for the second route
  // would make six.
  EXPECT_EQ(policy->at("app.name").size(), 3u);
  EXPECT_EQ(policy->at("app.default_window_icon").size(), 3u) << "a module permission named on its own";
}

// One grant that must be refused. The message is compared whole, so a change of wording, index or
// file name in the resolver has to be made here too; the name just labels a failure.
struct refusal {
  std::string_view name;
  std::string capability;
  std::optional<std::vector<std::string>> enabled;
  std::string message;
};

TEST_F(policy_fixture, refuses_with_the_file_and_key) {
  // Left open after the "permissions" key: a case appends the array and the closing brace, and can
  // slip further keys in between, as the "scope" and "platforms" cases do.
  const std::string local_only =
      R"({"identifier": "main-capability", "windows": ["main"], "local": true, "permissions": )";
  const refusal cases[] = {
      {"unknown application permission", grant(R"(["app:default", "allow-nothing"])"), std::nullopt,
       "capabilities/main.json: permissions[1]: unknown permission \"allow-nothing\""},
      {"unknown module permission", grant(R"(["app:allow-everything"])"), std::nullopt,
       "capabilities/main.json: permissions[0]: unknown permission \"app:allow-everything\""},
      {"application permission named with a module", grant(R"(["app:allow-install-desktop-update"])"),
       std::nullopt,
       "capabilities/main.json: permissions[0]: unknown permission \"app:allow-install-desktop-update\""},
      {"unknown module", grant(R"(["window:default"])"), std::nullopt,
       "capabilities/main.json: permissions[0]: unknown permission \"window:default\" (there is no built-in "
       "module \"window\")"},
      {"application files have no default set", grant(R"(["default"])"), std::nullopt,
       "capabilities/main.json: permissions[0]: unknown permission \"default\""},
      {"pattern that does not compile",
       R"({"identifier": "main-capability", "windows": ["main"], "remote": {"urls": ["https://{production_host}/("]},
           "permissions": ["app:default"]})",
       std::nullopt,
       "capabilities/main.json: remote.urls[0]: \"https://app.kova.app/(\" is not a valid URL pattern: "
       "unbalanced group"},
      {"misspelt placeholder",
       R"({"identifier": "main-capability", "windows": ["main"], "remote": {"urls": ["https://{production_hots}/**"]},
           "permissions": ["app:default"]})",
       std::nullopt,
       "capabilities/main.json: remote.urls[0]: unknown placeholder {production_hots} (known: "
       "{production_host}, {production_domain})"},
      {"enabled grant without a file", local_only + R"(["app:default"]})",
       std::vector<std::string>{"main-capability", "other"},
       "kova.conf.json: app.security.capabilities[1]: no capability file defines \"other\""},
      {"grant file not enabled", local_only + R"(["app:default"]})", std::vector<std::string>{},
       "capabilities/main.json: the capability \"main-capability\" is not listed in "
       "app.security.capabilities of kova.conf.json (list it, or remove the file)"},
      {"grant for no window",
       R"({"identifier": "main-capability", "local": true, "permissions": ["app:default"]})", std::nullopt,
       "capabilities/main.json: names no window and no web view, so it admits nothing"},
      {"grant for no page",
       R"({"identifier": "main-capability", "windows": ["main"], "permissions": ["app:default"]})",
       std::nullopt,
       "capabilities/main.json: admits neither local pages (\"local\": true) nor remote ones (\"remote\": "
       "{\"urls\": [...]})"},
      {"unknown key", local_only + R"(["app:default"], "scope": {}})", std::nullopt,
       "capabilities/main.json: scope: unknown key"},
      {"per-platform grant", local_only + R"(["app:default"], "platforms": ["linux"]})", std::nullopt,
       "capabilities/main.json: platforms: unknown key"},
  };
  for (const refusal& c : cases) {
    // The whole table runs in one fixture object, so patterns recorded for the previous case would
    // otherwise stay in the list.
    m_checked.clear();
    const auto policy = resolve(c.capability, c.enabled);
    // Reading the error needs a refused result, so an accepted case ends the test here; a wrong
    // message just fails its own case and the loop goes on.
    ASSERT_FALSE(policy) << c.name;
    EXPECT_EQ(policy.error().message, c.message) << c.name;
  }
}

// Calls the parser without resolving. The permission "x" is defined nowhere, yet the message is
// about the label, so labels are checked before any permission is looked up.
TEST(policy_files, a_blank_in_a_window_label_is_refused) {
  const auto capability = parse_capability(
      nlohmann::json::parse(
          R"({"identifier": "c", "windows": ["main "], "local": true, "permissions": ["x"]})"),
      "c.json");
  ASSERT_FALSE(capability);
  EXPECT_EQ(capability.error().message,
            "c.json: windows[0]: \"main \" is not a window label pattern (empty, or holds a blank or control "
            "character)");
}

TEST(policy_files, permission_files_are_checked_strictly) {
  // Each text is meant to break one rule. An unknown key is refused even when its value is empty,
  // as with "deny": []. For a duplicate the later item is named: the second "x" is allow[1], and
  // the second "a" is permissions[1]. "default" is an unknown key here although a built-in module
  // must have it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"permissions": [{"identifier": "Allow_X", "commands": {"allow": ["x"]}}]})",
       "p.json: permissions[0].identifier: \"Allow_X\" is not a permission identifier (lower-case words "
       "joined by \"-\", not \"default\")"},
      {R"({"permissions": [{"identifier": "allow-x", "commands": {}}]})",
       "p.json: permissions[0].commands.allow: missing (a list of strings is required)"},
      {R"({"permissions": [{"identifier": "allow-x", "commands": {"allow": []}}]})",
       "p.json: permissions[0].commands.allow: allows no command"},
      {R"({"permissions": [{"identifier": "allow-x", "commands": {"allow": ["x", "x"]}}]})",
       "p.json: permissions[0].commands.allow[1]: \"x\" is listed twice"},
      {R"({"permissions": [{"identifier": "allow-x", "commands": {"allow": ["x"], "deny": []}}]})",
       "p.json: permissions[0].commands.deny: unknown key"},
      {R"({"permissions": [{"identifier": "allow-x", "commands": {"allow": ["x"]}, "scope": {}}]})",
       "p.json: permissions[0].scope: unknown key"},
      {R"({"permissions": [{"identifier": "allow-x", "commands": {"allow": ["x"]}, "platforms": ["linux"]}]})",
       "p.json: permissions[0].platforms: unknown key"},
      {R"({"permissions": [{"identifier": "a", "commands": {"allow": ["x"]}}, {"identifier": "a", "commands": {"allow": ["y"]}}]})",
       "p.json: permissions[1].identifier: the identifier \"a\" is used twice"},
      {R"({"permissions": []})", "p.json: defines no permission"},
      {R"({"default": {"permissions": ["a"]}, "permissions": [{"identifier": "a", "commands": {"allow": ["x"]}}]})",
       "p.json: default: unknown key"},
  };
  for (const auto& [json, message] : cases) {
    const auto parsed = parse_permission_file(nlohmann::json::parse(json), "p.json");
    ASSERT_FALSE(parsed) << json;
    EXPECT_EQ(parsed.error().message, message) << json;
  }
}

TEST(policy_files, a_module_default_set_names_only_its_own_permissions) {
  // "allow-nam" lacks its last letter and stands second, hence permissions[1]. The "App" module
  // also has no default set, but the message is about its name, so the name is checked first.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"app": {"default": {"permissions": ["allow-name", "allow-nam"]},
                   "permissions": [{"identifier": "allow-name", "commands": {"allow": ["app.name"]}}]}})",
       "builtin.json: app.default.permissions[1]: unknown permission \"allow-nam\""},
      {R"({"app": {"permissions": [{"identifier": "allow-name", "commands": {"allow": ["app.name"]}}]}})",
       "builtin.json: app.default: missing (an object is required)"},
      {R"({"App": {}})", "builtin.json: App: is not a module name (lower-case words joined by \"-\")"},
  };
  for (const auto& [json, message] : cases) {
    const auto parsed = parse_builtin_permissions(nlohmann::json::parse(json), "builtin.json");
    ASSERT_FALSE(parsed) << json;
    EXPECT_EQ(parsed.error().message, message) << json;
  }
}

}  // namespace
}  // namespace kova_embed
