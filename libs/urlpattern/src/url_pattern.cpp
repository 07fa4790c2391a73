// The URL pattern operations: create (from a constructor string or an init), the init processing shared by
// create and match, and match itself (parse or canonicalize the input, then match component by component).
#include <urlpattern/url_pattern.hpp>

#include <array>
#include <utility>

#include <url/url.hpp>

#include "canonicalize.hpp"
#include "component.hpp"
#include "constructor_parser.hpp"
#include "unicode.hpp"

namespace urlpattern {
namespace detail {

// The compiled form of one pattern, with one matcher per URL component. `create` fills the members
// one after another and hands the object out as const, so matching only reads it. `components_of`
// fixes the order in which the members are paired with the strings to match.
struct pattern_impl {
  component protocol;
  component username;
  component password;
  component hostname;
  component port;
  component pathname;
  component search;
  component hash;
};

namespace {

// Whether an init is being turned into a pattern (its values are pattern text and are only split and
// escaped) or is a URL to match (its values are canonicalized like a URL's components).
enum class init_type : std::uint8_t { pattern, url };

// Repairs each member separately and keeps the difference between absent and empty, because
// `process_init` inherits or defaults only what is absent. The braces follow init's member order,
// so both lists have to change together.
init scalar_values(const init& in) {
  const auto clean = [](const std::optional<std::string>& value) -> std::optional<std::string> {
    if (!value) return std::nullopt;
    return to_scalar_values(*value);
  };
  return init{clean(in.protocol), clean(in.username), clean(in.password), clean(in.hostname), clean(in.port),
              clean(in.pathname), clean(in.search),   clean(in.hash),     clean(in.base_url)};
}

// A value inherited from the base URL is text, not pattern syntax, when it lands in a pattern.
std::string from_base(std::string_view value, init_type type) {
  // Without the escaping, a base path such as "/a*b" would bring a wildcard into the pattern
  // instead of a literal asterisk.
  if (type != init_type::pattern) return std::string(value);
  return escape_pattern_string(value);
}

// Whether a pathname is absolute (so not resolved against a base URL's directory). In pattern text "\/" and
// "{/" also start with a slash.
bool is_absolute_pathname(std::string_view input, init_type type) {
  // An empty pathname counts as relative, so with a base path of "/a/b" it resolves to "/a/".
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  // In a URL a leading "\" or "{" is ordinary text, so the two-character forms below apply only to
  // patterns.
  if (type == init_type::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// Processes an init: fills what it leaves out from its base URL (only components less specific than the
// first one it gives), strips the ":", "?" and "#" delimiters, and for a URL canonicalizes every value.
support::result<init> process_init(const init& in, init_type type, init result) {
  // Declared outside the block because the pathname step further down needs the base again to
  // resolve a relative path.
  std::optional<url::url> base;
  if (in.base_url) {
    auto parsed = url::parse(*in.base_url);
    if (!parsed) {
      return support::fail("invalid base URL '" + *in.base_url +
                           "': " + std::string(url::to_string(parsed.error())));
    }
    base = std::move(*parsed);
    // Each flag includes the one before it, so the first component given switches off inheritance
    // for itself and everything after it. With only a hostname given, the protocol still comes
    // from the base, but `given_port`, `given_path` and `given_search` are all true and those
    // parts stay as `result` had them.
    const bool given_protocol = in.protocol.has_value();
    const bool given_host = given_protocol || in.hostname.has_value();
    const bool given_port = given_host || in.port.has_value();
    const bool given_path = given_port || in.pathname.has_value();
    const bool given_search = given_path || in.search.has_value();
    if (!given_protocol) result.protocol = from_base(base->scheme(), type);
    // Credentials come from the base only for a URL being matched, never into a pattern.
    if (type != init_type::pattern && !given_port && !in.username)
      result.username = from_base(base->username(), type);
    // A username given on its own also blocks the base's password, so credentials from two sources
    // are never combined. A password given on its own still lets the base's username through.
    if (type != init_type::pattern && !given_port && !in.username && !in.password) {
      result.password = from_base(base->password(), type);
    }
    if (!given_host) result.hostname = from_base(base->hostname(), type);
    // A URL's port is either empty or digits, so it holds no pattern syntax to escape.
    if (!given_port) result.port = base->port();
    if (!given_path) result.pathname = from_base(base->pathname(), type);
    // A base without a query yields "" rather than an absent value. In a pattern this matters: ""
    // requires an empty search, while an absent value would later become "*". The fragment below
    // works the same way.
    if (!given_search) result.search = from_base(base->query().value_or(""), type);
    if (!given_search && !in.hash) result.hash = from_base(base->fragment().value_or(""), type);
  }

  // An absent value leaves `out` alone, which is how an inherited or initial value survives. A
  // given value replaces it, even when empty. Pattern text is copied unchanged because the same
  // canonicalizers run later, as the encoding callbacks that `create` passes to
  // `component::compile`.
  const auto apply = [&](const std::optional<std::string>& value, std::optional<std::string>& out,
                         auto canonicalize) -> support::result<void> {
    if (!value) return {};
    if (type == init_type::pattern) {
      out = *value;
      return {};
    }
    auto canonical = canonicalize(*value);
    if (!canonical) return tl::unexpected(std::move(canonical.error()));
    out = std::move(*canonical);
    return {};
  };
  const auto strip = [](const std::optional<std::string>& value, bool trailing,
                        char c) -> std::optional<std::string> {
    if (!value || value->empty()) return value;
    if (trailing && value->back() == c) return value->substr(0, value->size() - 1);
    if (!trailing && value->front() == c) return value->substr(1);
    return value;
  };

  if (auto r = apply(strip(in.protocol, true, ':'), result.protocol, canonicalize_protocol); !r) {
    return tl::unexpected(r.error());
  }
  if (auto r = apply(in.username, result.username, canonicalize_username); !r)
    return tl::unexpected(r.error());
  if (auto r = apply(in.password, result.password, canonicalize_password); !r)
    return tl::unexpected(r.error());
  if (auto r = apply(in.hostname, result.hostname, canonicalize_hostname); !r)
    return tl::unexpected(r.error());
  // Read only after the protocol step, so it holds the given or inherited scheme, canonicalized
  // when matching a URL. Both the port and the pathname steps depend on it, so they have to stay
  // below this line.
  const std::string protocol = result.protocol.value_or("");
  if (auto r =
          apply(in.port, result.port, [&](std::string_view v) { return canonicalize_port(v, protocol); });
      !r) {
    return tl::unexpected(r.error());
  }
  if (in.pathname) {
    std::string pathname = *in.pathname;
    // A relative pathname is resolved against the base URL's directory, as a relative URL would be.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      // Only the base's part is escaped for a pattern; the given pathname keeps its syntax. With
      // base path "/docs/guide" and pathname ":page", the last slash is at index 5, so "/docs/" is
      // kept and the result is "/docs/:page".
      const std::string base_path = from_base(base->pathname(), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    // With no known protocol the value is treated as an ordinary path. The choice affects only
    // URLs, since `apply` does not call the canonicalizer for pattern text.
    const bool path_like = protocol.empty() || is_special_scheme(protocol);
    if (auto r = apply(pathname, result.pathname,
                       path_like ? canonicalize_pathname : canonicalize_opaque_pathname);
        !r) {
      return tl::unexpected(r.error());
    }
  }
  if (auto r = apply(strip(in.search, false, '?'), result.search, canonicalize_search); !r) {
    return tl::unexpected(r.error());
  }
  if (auto r = apply(strip(in.hash, false, '#'), result.hash, canonicalize_hash); !r) {
    return tl::unexpected(r.error());
  }
  return result;
}

// A hostname pattern that starts like "[...]" is compiled as an IPv6 address.
bool is_ipv6_hostname_pattern(std::string_view input) {
  // Two characters are required, so a lone "[" is handled as an ordinary hostname. The forms "{["
  // and "\[" count too, since both still begin with a bracket once the syntax is read.
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// Turns an init into compiled components: `process_init` merges in the base, gaps become
// wildcards, and each component is compiled with its own canonicalizer and options. The first
// failure ends the work and is returned. Callers pass text that has already been through
// `to_scalar_values`.
support::result<std::shared_ptr<const pattern_impl>> create(const init& in, const options& opts) {
  // Starting from an init with nothing set keeps missing components absent, so the loop below can
  // tell them from components that are deliberately empty.
  auto processed = process_init(in, init_type::pattern, init{});
  if (!processed) return tl::unexpected(std::move(processed.error()));
  // Whatever neither the input nor its base URL gave matches anything.
  for (std::optional<std::string>* value :
       {&processed->protocol, &processed->username, &processed->password, &processed->hostname,
        &processed->port, &processed->pathname, &processed->search, &processed->hash}) {
    // An empty string is left as it is and matches only an empty component. The dereferences of
    // `processed` members below rely on this loop having filled each of the eight.
    if (!*value) *value = "*";
  }
  // A parsed URL reports its scheme's default port as empty, so protocol "https" with port "443"
  // has to become an empty port to match. The comparison is on literal text: a protocol pattern
  // such as "http{s}?" is not a scheme name, and its port is kept.
  if (is_special_scheme(*processed->protocol) && *processed->port == default_port(*processed->protocol)) {
    processed->port = "";
  }

  auto impl = std::make_shared<pattern_impl>();
  // Compiles one component and puts its name in front of any error message. `out` is assigned only
  // on success.
  const auto compile_into = [](component& out, const std::string& text, const encoding_callback& encode,
                               const pattern_options& options,
                               std::string_view what) -> support::result<void> {
    auto compiled = component::compile(text, encode, options);
    if (!compiled)
      return support::fail("invalid " + std::string(what) + " pattern: " + compiled.error().message);
    out = std::move(*compiled);
    return {};
  };
  // The protocol has to be compiled before the pathname, because the compiled matcher decides
  // below which kind of pathname this is.
  if (auto r = compile_into(impl->protocol, *processed->protocol, canonicalize_protocol, k_default_options,
                            "protocol");
      !r) {
    return tl::unexpected(r.error());
  }
  if (auto r = compile_into(impl->username, *processed->username, canonicalize_username, k_default_options,
                            "username");
      !r) {
    return tl::unexpected(r.error());
  }
  if (auto r = compile_into(impl->password, *processed->password, canonicalize_password, k_default_options,
                            "password");
      !r) {
    return tl::unexpected(r.error());
  }
  // Decided on the raw pattern text, before compilation, because it selects the encoding callback
  // for the hostname's fixed text.
  const bool ipv6 = is_ipv6_hostname_pattern(*processed->hostname);
  if (auto r = compile_into(impl->hostname, *processed->hostname,
                            ipv6 ? canonicalize_ipv6_hostname : canonicalize_hostname, k_hostname_options,
                            "hostname");
      !r) {
    return tl::unexpected(r.error());
  }
  // The port canonicalizer runs without a protocol here: the default port was already dropped above.
  const encoding_callback port_encoder = [](std::string_view v) { return canonicalize_port(v); };
  if (auto r = compile_into(impl->port, *processed->port, port_encoder, k_default_options, "port"); !r) {
    return tl::unexpected(r.error());
  }
  // Case-insensitivity reaches only the pathname, search and hash. The components compiled above
  // use their fixed options whatever the caller asked for.
  pattern_options compile_options = k_default_options;
  compile_options.ignore_case = opts.ignore_case;
  // A protocol that can match a special scheme makes the pathname "/"-segmented; otherwise it is opaque.
  if (matches_special_scheme(impl->protocol)) {
    // These options start from a different constant than `compile_options`, so the case setting
    // has to be copied in again.
    pattern_options path_options = k_pathname_options;
    path_options.ignore_case = opts.ignore_case;
    if (auto r = compile_into(impl->pathname, *processed->pathname, canonicalize_pathname, path_options,
                              "pathname");
        !r) {
      return tl::unexpected(r.error());
    }
  } else if (auto r = compile_into(impl->pathname, *processed->pathname, canonicalize_opaque_pathname,
                                   compile_options, "pathname");
             !r) {
    return tl::unexpected(r.error());
  }
  if (auto r = compile_into(impl->search, *processed->search, canonicalize_search, compile_options, "search");
      !r) {
    return tl::unexpected(r.error());
  }
  if (auto r = compile_into(impl->hash, *processed->hash, canonicalize_hash, compile_options, "hash"); !r) {
    return tl::unexpected(r.error());
  }
  return std::shared_ptr<const pattern_impl>(std::move(impl));
}

// The eight component strings of a URL or init to be matched.
struct component_strings {
  // The index is the only link between a string and its component, so this order must equal that
  // of `components_of` and of `outputs` in `exec_strings`.
  std::array<std::string, 8> values;  // protocol, username, password, hostname, port, pathname, search, hash
};

// An absent query or fragment becomes "", so matching cannot tell a URL ending in a bare "?" from
// one without it.
component_strings strings_of(const url::url& u) {
  return component_strings{{std::string(u.scheme()), u.username(), u.password(), u.hostname(), u.port(),
                            u.pathname(), std::string(u.query().value_or("")),
                            std::string(u.fragment().value_or(""))}};
}

// Prepares an init for matching by running it through `process_init` in URL mode. An invalid base
// URL gives nullopt as well.
std::optional<component_strings> strings_of(const init& in) {
  // A URL given as an init starts from all-empty components; one that fails to canonicalize matches nothing.
  const init empty{"", "", "", "", "", "", "", "", std::nullopt};
  // `process_init` only ever replaces members with values, so starting from empty strings
  // guarantees that all eight can be dereferenced below. An init holding just a pathname is
  // therefore matched with an empty protocol, and a pattern that requires "https" rejects it.
  auto applied = process_init(scalar_values(in), init_type::url, empty);
  if (!applied) return std::nullopt;
  return component_strings{{*applied->protocol, *applied->username, *applied->password, *applied->hostname,
                            *applied->port, *applied->pathname, *applied->search, *applied->hash}};
}

// The pointers refer into `p` and are valid only while it lives.
std::array<const component*, 8> components_of(const pattern_impl& p) {
  return {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname, &p.search, &p.hash};
}

bool test_strings(const pattern_impl& p, const component_strings& s) {
  const auto components = components_of(p);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!components[i]->test(s.values[i])) return false;
  }
  return true;
}

// Works in two passes: every component must match before any output is built, so a failure in the
// last one returns nullopt without a partial result.
std::optional<match_result> exec_strings(const pattern_impl& p, const component_strings& s,
                                         std::vector<match_input> inputs) {
  const auto components = components_of(p);
  std::array<group_values, 8> values;
  for (std::size_t i = 0; i < components.size(); ++i) {
    auto matched = components[i]->exec(s.values[i]);
    if (!matched) return std::nullopt;
    values[i] = std::move(*matched);
  }
  match_result result;
  result.inputs = std::move(inputs);
  std::array<component_result*, 8> outputs{&result.protocol, &result.username, &result.password,
                                           &result.hostname, &result.port,     &result.pathname,
                                           &result.search,   &result.hash};
  for (std::size_t i = 0; i < components.size(); ++i) {
    component_result& out = *outputs[i];
    // The full component string is recorded even when the component has no groups.
    out.input = s.values[i];
    const auto& names = components[i]->group_names();
    // Names and values run in parallel, by index. A group that took no part stays nullopt, which
    // differs from one that matched empty text: "/:a?/:b" on "/x" leaves `a` unset and gives `b`
    // the value "x". The explicit string makes the result own its text.
    for (std::size_t g = 0; g < names.size(); ++g) {
      std::optional<std::string> value;
      if (values[i][g]) value = std::string(*values[i][g]);
      out.groups.push_back(group{names[g], std::move(value)});
    }
  }
  return result;
}

// Parses a URL string (against an optional base URL string) for matching; nullopt when either fails.
std::optional<url::url> parse_for_match(std::string_view input, std::optional<std::string_view> base_url) {
  // Kept in this scope because the parse below receives a pointer to it. A base that does not
  // parse rejects the input even if the input is absolute.
  std::optional<url::url> base;
  if (base_url) {
    auto parsed_base = url::parse(*base_url);
    if (!parsed_base) return std::nullopt;
    base = std::move(*parsed_base);
  }
  auto parsed = url::parse(input, base ? &*base : nullptr);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace
}  // namespace detail

// Returns the first group with that name, or null when there is none. The pointer refers into
// `groups`, so it lasts only while that vector is unchanged.
const group* component_result::find(std::string_view name) const noexcept {
  for (const group& g : groups) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

support::result<url_pattern> url_pattern::compile(std::string_view input,
                                                  std::optional<std::string_view> base_url,
                                                  const options& opts) {
  // The cleaned copy is a named local so that it outlives the parsing and can be quoted in the
  // error below.
  const std::string text = detail::to_scalar_values(input);
  auto parsed = detail::parse_constructor_string(text);
  if (!parsed) return tl::unexpected(std::move(parsed.error()));
  // A pattern without a protocol is relative and means nothing without a base URL to complete it.
  if (!base_url && !parsed->protocol) {
    return support::fail("relative pattern '" + text + "' needs a base URL");
  }
  // The base is only stored here; `process_init` parses it, fills the gaps from it and reports it
  // if it is invalid.
  if (base_url) parsed->base_url = detail::to_scalar_values(*base_url);
  auto impl = detail::create(*parsed, opts);
  if (!impl) return tl::unexpected(std::move(impl.error()));
  return url_pattern(std::move(*impl));
}

support::result<url_pattern> url_pattern::compile(const init& input, const options& opts) {
  // Unlike the string form, this one accepts a missing protocol without a base URL; `create` then
  // turns it into "*".
  auto impl = detail::create(detail::scalar_values(input), opts);
  if (!impl) return tl::unexpected(std::move(impl.error()));
  return url_pattern(std::move(*impl));
}

// Input that cannot be parsed gives false, the same answer as a URL that does not match. The short
// circuit keeps `parsed` from being dereferenced when it is empty.
bool url_pattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  const std::optional<url::url> parsed = detail::parse_for_match(input, base_url);
  return parsed && detail::test_strings(*m_impl, detail::strings_of(*parsed));
}

bool url_pattern::test(const init& input) const {
  const auto strings = detail::strings_of(input);
  return strings && detail::test_strings(*m_impl, *strings);
}

bool url_pattern::test(const url::url& input) const {
  return detail::test_strings(*m_impl, detail::strings_of(input));
}

std::optional<match_result> url_pattern::exec(std::string_view input,
                                              std::optional<std::string_view> base_url) const {
  const std::optional<url::url> parsed = detail::parse_for_match(input, base_url);
  if (!parsed) return std::nullopt;
  // Records what the caller passed, after scalar-value cleanup, rather than the parsed URL. The
  // base follows as a second entry only when one was given.
  std::vector<match_input> inputs{detail::to_scalar_values(input)};
  if (base_url) inputs.emplace_back(detail::to_scalar_values(*base_url));
  return detail::exec_strings(*m_impl, detail::strings_of(*parsed), std::move(inputs));
}

std::optional<match_result> url_pattern::exec(const init& input) const {
  const auto strings = detail::strings_of(input);
  if (!strings) return std::nullopt;
  // The recorded init is the cleaned input before any base URL was merged into it; the
  // canonicalized values appear in each component's `input`.
  return detail::exec_strings(*m_impl, *strings, {detail::scalar_values(input)});
}

std::optional<match_result> url_pattern::exec(const url::url& input) const {
  // A parsed URL has no original text to report, so its serialized form stands as the single
  // input.
  return detail::exec_strings(*m_impl, detail::strings_of(input), {input.href()});
}

// Like the seven accessors below, this returns a reference to text held by the compiled component,
// so it must not outlive the shared implementation object.
const std::string& url_pattern::protocol() const noexcept {
  return m_impl->protocol.pattern_string();
}
const std::string& url_pattern::username() const noexcept {
  return m_impl->username.pattern_string();
}
const std::string& url_pattern::password() const noexcept {
  return m_impl->password.pattern_string();
}
const std::string& url_pattern::hostname() const noexcept {
  return m_impl->hostname.pattern_string();
}
const std::string& url_pattern::port() const noexcept {
  return m_impl->port.pattern_string();
}
const std::string& url_pattern::pathname() const noexcept {
  return m_impl->pathname.pattern_string();
}
const std::string& url_pattern::search() const noexcept {
  return m_impl->search.pattern_string();
}
const std::string& url_pattern::hash() const noexcept {
  return m_impl->hash.pattern_string();
}

// True as soon as one of the eight components reports a regexp group; the rest are then not
// examined.
bool url_pattern::has_regexp_groups() const noexcept {
  for (const detail::component* c : detail::components_of(*m_impl)) {
    if (c->has_regexp_groups()) return true;
  }
  return false;
}

}  // namespace urlpattern
