// The build step's value checks: the production origin and its placeholders,
// strict JSON reading and the manifest's keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "manifest.hpp"
#include "origin.hpp"
#include "strict_json.hpp"

namespace kova_embed {
namespace {

// A heap copy of exactly `text`'s bytes, so sanitizers see any read past the end.
std::string_view exact(std::vector<char>& storage, std::string_view text) {
  // The view points into the caller's vector, so it is valid only until `storage` is changed or
  // destroyed. Unlike a string literal, the vector holds no terminating NUL, so a parser that
  // looks for one runs off the allocation instead of stopping quietly.
  storage.assign(text.begin(), text.end());
  return {storage.data(), storage.size()};
}

// A test name from a case's text: its index, then its letters and digits ("3_1_2_3_rc_1").
std::string readable(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index) + "_";
  for (const char c : text.substr(0, 40)) {
    // GoogleTest accepts only ASCII letters, digits and underscores in a parameterized test name.
    // Explicit ranges keep the result independent of the locale and are well defined for negative
    // `char` values, which std::isalnum is not.
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  return name;
}

// --- production origin

struct origin_case {
  // One row for parse_production_origin. Either `host` is set and both parts are compared, or
  // `host` is empty and `fault` is looked for in the error.
  std::string_view text;
  std::string_view host;    // empty: refused
  std::string_view domain;  // expected domain when accepted
  // A fragment of the expected error, read for refused rows only. A refused row needs a non-empty
  // one, because an empty string is found in every message.
  std::string_view fault;
  // GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. The
  // quotes make a trailing space in the text visible.
  friend void PrintTo(const origin_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class origin_test : public testing::TestWithParam<origin_case> {};

TEST_P(origin_test, accepts_https_and_a_host_name_only) {
  const origin_case& c = GetParam();
  std::vector<char> storage;
  // `storage` is declared in the test body so that the bytes outlive both the parse and the checks
  // on its result.
  const auto origin = parse_production_origin(exact(storage, c.text));
  if (c.host.empty()) {
    // A fatal assertion, because reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(origin) << "accepted \"" << c.text << "\"";
    EXPECT_NE(origin.error().message.find(c.fault), std::string::npos) << origin.error().message;
    // The message must also repeat the whole refused text, so the reader of a failed build sees
    // which value was meant.
    EXPECT_NE(origin.error().message.find(std::string(c.text)), std::string::npos) << origin.error().message;
  } else {
    // The streamed error() is evaluated only when the assertion fails, which is exactly when an
    // error exists.
    ASSERT_TRUE(origin) << c.text << ": " << origin.error().message;
    EXPECT_EQ(origin->host, c.host);
    // The domain is the host without its first label: "a.b.xn--p1ai" gives "b.xn--p1ai". A host
    // with no dot, such as "localhost", gives an empty domain and is still accepted here.
    EXPECT_EQ(origin->domain, c.domain);
  }
}

// The accepted origins come first, and each later row breaks the plain https-and-host form in one
// way. A port, a path and even a single trailing "/" are refused, so an accepted origin can be put
// into a pattern without trimming. Upper case is refused rather than converted.
INSTANTIATE_TEST_SUITE_P(
    origins, origin_test,
    testing::Values(origin_case{"https://app.kova.app", "app.kova.app", "kova.app", ""},
                    origin_case{"https://kova.app", "kova.app", "app",
                                ""},  // refused where the domain is used
                    origin_case{"https://localhost", "localhost", "", ""},
                    origin_case{"https://a.b.xn--p1ai", "a.b.xn--p1ai", "b.xn--p1ai", ""},
                    origin_case{"http://app.kova.app", "", "", "https://"},
                    origin_case{"https://app.kova.app/", "", "", "trailing"},
                    origin_case{"https://app.kova.app/path", "", "", "path"},
                    origin_case{"https://app.kova.app:8443", "", "", "port"},
                    origin_case{"https://user@app.kova.app", "", "", "user"},
                    origin_case{"https://app.kova.app?x", "", "", "query"},
                    origin_case{"https://App.Kova.app", "", "", "lower case"},
                    origin_case{"https://", "", "", "empty"},
                    origin_case{"https://a..b", "", "", "empty label"},
                    origin_case{"https://-a.kova.app", "", "", "\"-\""},
                    origin_case{"https://10.0.0.1", "", "", "IP address"},
                    origin_case{"https://[::1]", "", "", "IP address"},
                    origin_case{"https://app.kova.app ", "", "", "character"},
                    origin_case{"https://app_x.kova.app", "", "", "character"}),
    [](const testing::TestParamInfo<origin_case>& p) { return readable(p.index, p.param.text); });

// One row for substitute_placeholders: `origin` is parsed first, then `text` is expanded with its
// host and domain.
struct placeholder_case {
  std::string_view origin;
  std::string_view text;
  // An optional rather than an empty string marks refusal, so that "refused" and "expands to this
  // text" cannot be confused.
  std::optional<std::string_view> expected;  // nothing: refused
  std::string_view fault;
  // Without a printer GoogleTest would show the raw bytes of the struct, which say nothing about
  // the failing row.
  friend void PrintTo(const placeholder_case& c, std::ostream* os) {
    *os << c.origin << " / \"" << c.text << '"';
  }
};

class placeholder_test : public testing::TestWithParam<placeholder_case> {};

TEST_P(placeholder_test, substitutes_host_and_domain) {
  const placeholder_case& c = GetParam();
  // Each origin in these rows must itself be acceptable. The assertion below stops the test before
  // `*origin` is read from a failed result.
  const auto origin = parse_production_origin(c.origin);
  ASSERT_TRUE(origin) << origin.error().message;
  const auto out = substitute_placeholders(c.text, *origin);
  if (c.expected) {
    ASSERT_TRUE(out) << c.text << ": " << out.error().message;
    EXPECT_EQ(*out, *c.expected);
  } else {
    // `*out` is read only if the assertion fails, that is, when a value exists although a refusal
    // was expected.
    ASSERT_FALSE(out) << c.text << " became " << *out;
    EXPECT_NE(out.error().message.find(c.fault), std::string::npos) << out.error().message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    patterns, placeholder_test,
    testing::Values(
        placeholder_case{"https://app.kova.app", "https://{production_host}/**", "https://app.kova.app/**",
                         ""},
        placeholder_case{"https://app.kova.app", "https://www.{production_domain}/**",
                         "https://www.kova.app/**", ""},
        placeholder_case{"https://app.kova.app", "https://*.{production_domain}/**", "https://*.kova.app/**",
                         ""},
        placeholder_case{"https://app.kova.app", "http://localhost:*/**", "http://localhost:*/**", ""},
        // Real URL Pattern groups stay as written.
        placeholder_case{"https://app.kova.app", "https://{production_host}/{x}?",
                         "https://app.kova.app/{x}?", ""},
        placeholder_case{"https://app.kova.app", "https://{production_host}/{:id}",
                         "https://app.kova.app/{:id}", ""},
        placeholder_case{"https://app.kova.app", "{production_host}{production_host}",
                         "app.kova.appapp.kova.app", ""},
        placeholder_case{"https://kova.app", "https://*.{production_domain}/**", std::nullopt,
                         "bare top-level domain"},
        placeholder_case{"https://kova.app", "https://{production_host}/**", "https://kova.app/**", ""},
        placeholder_case{"https://localhost", "https://{production_domain}/", std::nullopt, "single label"},
        placeholder_case{"https://app.kova.app", "https://{production_hots}/**", std::nullopt,
                         "unknown placeholder"},
        placeholder_case{"https://app.kova.app", "https://{host}/**", std::nullopt, "unknown placeholder"}),
    [](const testing::TestParamInfo<placeholder_case>& p) { return readable(p.index, p.param.text); });

// --- strict JSON

TEST(strict_json, refuses_a_key_repeated_in_one_object) {
  // The repeated key sits one level down, so a check of the root object alone would miss it. The
  // library's default parse accepts such input and keeps one of the two values without a word.
  const auto parsed = parse_json_text(R"({"a": {"b": 1, "b": 2}})", "f.json");
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().message.find("f.json"), std::string::npos);
  EXPECT_NE(parsed.error().message.find("\"b\" appears twice"), std::string::npos) << parsed.error().message;
  // The same key in sibling objects is fine.
  EXPECT_TRUE(parse_json_text(R"([{"b": 1}, {"b": 2}])", "f.json"));
}

TEST(strict_json, reports_syntax_errors_with_the_file) {
  // The value after the colon is missing, which is a syntax error and not a wrong type.
  const auto parsed = parse_json_text("{\"a\": }", "broken.json");
  ASSERT_FALSE(parsed);
  // Only the start of the message is compared, so the test does not depend on the wording of the
  // details after it.
  EXPECT_TRUE(parsed.error().message.starts_with("broken.json: not valid JSON")) << parsed.error().message;
}

TEST(strict_json, names_unknown_keys_and_wrong_types_by_path) {
  // object_reader keeps a pointer to the value it was opened on, so `json` must outlive `root` and
  // `outer`.
  const auto json = nlohmann::json::parse(R"({"outer": {"known": "x", "typo": 1}, "flag": "yes"})");
  auto root = object_reader::open(json, "f.json", "");
  ASSERT_TRUE(root);
  // The nested reader has its own set of read keys and carries the path "outer", which is where
  // the prefix in "outer.typo" comes from.
  auto outer = root->object("outer");
  ASSERT_TRUE(outer);
  // Reading "known" marks it as asked for, which leaves "typo" as the one key that finish() can
  // report. Calling finish() earlier would name "known" instead.
  ASSERT_TRUE(outer->required_string("known"));
  const auto unknown = outer->finish();
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "f.json: outer.typo: unknown key");
  // The fallback stands in for an absent key only. A value that is present but of the wrong type
  // is an error, and "yes" is not converted to true.
  const auto flag = root->boolean("flag", false);
  ASSERT_FALSE(flag);
  EXPECT_EQ(flag.error().message, "f.json: flag: expected true or false, found string");
  const auto missing = root->required_string("absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "f.json: absent: missing (a string is required)");
}

// --- manifest

constexpr std::string_view k_manifest = R"({
  "productName": "KOVA",
  "version": "0.1.0",
  "identifier": "app.kova.desktop",
  "build": {"frontendDist": "../ui", "devUrl": null},
  "app": {"windows": [], "withGlobalScriptInterface": true,
          "security": {"csp": null, "freezePrototype": false, "capabilities": ["main-capability"]}},
  "bundle": {"icon": ["a.png", "b.icns"], "macOS": {"minimumSystemVersion": "10.13"}},
  "package": {"authors": "KOVA", "description": "d", "packageName": "kova-desktop"}
})";

// The valid manifest is the base for all the tests below, so this test also shows that the faults
// they report come from their own changes.
TEST(manifest, reads_the_values_it_generates_from) {
  const auto m = parse_manifest(nlohmann::json::parse(k_manifest), "/src/app/kova.conf.json");
  ASSERT_TRUE(m) << m.error().message;
  // The directory is the parent of the path passed in; it does not come from a key of the JSON.
  EXPECT_EQ(m->dir, "/src/app");
  EXPECT_EQ(m->product_name, "KOVA");
  EXPECT_EQ(m->version, "0.1.0");
  EXPECT_EQ(m->identifier, "app.kova.desktop");
  EXPECT_EQ(m->frontend_dist, "../ui");
  EXPECT_TRUE(m->global_script_interface);
  // Compared as an optional, so an unset list fails the check instead of being dereferenced.
  EXPECT_EQ(m->capabilities, std::optional<std::vector<std::string>>({"main-capability"}));
  EXPECT_EQ(m->icons, (std::vector<std::string>{"a.png", "b.icns"}));
  EXPECT_EQ(m->description, "d");
}

// The base manifest gives these four keys their one accepted value each: null, [], null and false.
// Here they are absent, which must be just as good; the fault cases below cover any other value.
TEST(manifest, the_fixed_keys_may_be_left_out) {
  nlohmann::json json = nlohmann::json::parse(k_manifest);
  json["build"].erase("devUrl");
  json["app"].erase("windows");
  json["app"]["security"].erase("csp");
  json["app"]["security"].erase("freezePrototype");
  const auto m = parse_manifest(json, "kova.conf.json");
  EXPECT_TRUE(m) << m.error().message;
}

struct manifest_fault {
  // The parents of the value must exist in k_manifest, but the last name may be new, which is how
  // the unknown-key rows are made.
  std::string_view pointer;  // JSON pointer of the value to change
  nlohmann::json value;      // the new value; null with `remove` set removes it
  // A separate flag is needed because null is a value of its own: "/app/windows" set to null is
  // refused, while the same key left out is accepted.
  bool remove;
  std::string_view message;  // expected message after "kova.conf.json: "
  friend void PrintTo(const manifest_fault& c, std::ostream* os) {
    *os << c.pointer << (c.remove ? " removed" : " = " + c.value.dump());
  }
};

class manifest_fault_test : public testing::TestWithParam<manifest_fault> {};

TEST_P(manifest_fault_test, names_the_key_and_the_fault) {
  const manifest_fault& c = GetParam();
  // Parsed anew for each case, so exactly one change separates the input from a valid manifest.
  nlohmann::json json = nlohmann::json::parse(k_manifest);
  const nlohmann::json::json_pointer pointer{std::string(c.pointer)};
  if (c.remove) {
    // For "/build/frontendDist" this takes the object at "/build" and erases "frontendDist".
    // Erasing by name works on objects only, so a row that removes an array element would throw.
    json[pointer.parent_pointer()].erase(pointer.back());
  } else {
    // Assigning through a pointer adds a missing key and replaces an existing one. "/productname"
    // is thus added beside "productName", and the fault is an unknown key, not a missing one;
    // "/bundle/icon/1" replaces the second icon.
    json[pointer] = c.value;
  }
  const auto m = parse_manifest(json, "kova.conf.json");
  ASSERT_FALSE(m) << "accepted with " << c.pointer << " = " << c.value.dump();
  // The whole message is compared, so a change of wording in the checks has to be repeated in the
  // table below.
  EXPECT_EQ(m.error().message, "kova.conf.json: " + std::string(c.message));
}

// The fixed keys are matched by exact JSON value: an empty string is not null for "csp", and 0 is
// not false for "freezePrototype". An element of a list is named with its index, as in
// "bundle.icon[1]".
INSTANTIATE_TEST_SUITE_P(
    faults, manifest_fault_test,
    testing::Values(
        manifest_fault{
            "/version", "0.1", false,
            "version: \"0.1\" is not a semantic version: expected MAJOR.MINOR.PATCH with three numbers "
            "separated by \".\""},
        manifest_fault{"/version", 1, false, "version: expected a string, found number"},
        manifest_fault{"/productname", "KOVA", false, "productname: unknown key"},
        manifest_fault{"/app/security/cps", nullptr, false, "app.security.cps: unknown key"},
        manifest_fault{"/app/withGlobalScriptInterface", "yes", false,
                       "app.withGlobalScriptInterface: expected true or false, found string"},
        manifest_fault{
            "/identifier", "kova", false,
            "identifier: \"kova\" is not a reverse domain name (ASCII letters, digits, \"-\", at least "
            "two segments joined by \".\")"},
        manifest_fault{"/build/frontendDist", nullptr, true,
                       "build.frontendDist: missing (a string is required)"},
        manifest_fault{"/bundle/icon", nlohmann::json::array(), false,
                       "bundle.icon: must name at least the PNG of the default window icon"},
        manifest_fault{"/bundle/icon/1", 4, false, "bundle.icon[1]: expected a string, found number"},
        manifest_fault{"/bundle/macOS/minimumSystemVersion", "ten", false,
                       "bundle.macOS.minimumSystemVersion: \"ten\" is not a version such as \"10.13\""},
        manifest_fault{
            "/package/packageName", "Kova Desktop", false,
            "package.packageName: \"Kova Desktop\" is not a package name (lower-case letters, digits, "
            "\"-\", \"+\", \".\")"},
        // Behaviours the shell does not have.
        manifest_fault{"/app/windows", nlohmann::json::parse(R"([{"label": "main"}])"), false,
                       "app.windows: must be []: the application creates its one window itself"},
        manifest_fault{"/app/windows", nullptr, false,
                       "app.windows: must be []: the application creates its one window itself"},
        manifest_fault{"/build/devUrl", "http://localhost:5173", false,
                       "build.devUrl: must be null: the frontend directory is the only built-in frontend"},
        manifest_fault{"/app/security/csp", "default-src 'self'", false,
                       "app.security.csp: must be null: the shell sends no content-security policy"},
        manifest_fault{"/app/security/csp", "", false,
                       "app.security.csp: must be null: the shell sends no content-security policy"},
        manifest_fault{"/app/security/freezePrototype", true, false,
                       "app.security.freezePrototype: must be false: the shell does not freeze the page's "
                       "object prototype"},
        manifest_fault{"/app/security/freezePrototype", 0, false,
                       "app.security.freezePrototype: must be false: the shell does not freeze the page's "
                       "object prototype"},
        manifest_fault{"/package/authors", nullptr, true, "package.authors: missing (a string is required)"},
        manifest_fault{"/package/description", "", false, "package.description: must not be empty"}),
    [](const testing::TestParamInfo<manifest_fault>& p) { return readable(p.index, p.param.pointer); });

}  // namespace
}  // namespace kova_embed
