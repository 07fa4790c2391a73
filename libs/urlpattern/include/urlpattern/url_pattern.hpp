// URL Pattern (WHATWG URL Pattern Standard): compile a pattern such as "https://*.kova.app/**" and test or
// match URLs against it, component by component.
//
// Strings are UTF-8. Ill-formed UTF-8 (including encoded lone surrogates) is read as U+FFFD, as a browser
// reads a string as Unicode scalar values. Custom regexp groups ("/:id(\\d+)") are refused when compiling;
// "(.*)" and "([^/]+?)"-style groups that mean the same as "*" and ":name" are accepted.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <support/result.hpp>

namespace url {
class url;
}

namespace urlpattern {

struct options {
  bool ignore_case = false;  // case-insensitive pathname, search and hash
};

// The standard's URLPatternInit dictionary: every member may be absent.
struct init {
  std::optional<std::string> protocol = std::nullopt;
  std::optional<std::string> username = std::nullopt;
  std::optional<std::string> password = std::nullopt;
  std::optional<std::string> hostname = std::nullopt;
  std::optional<std::string> port = std::nullopt;
  std::optional<std::string> pathname = std::nullopt;
  std::optional<std::string> search = std::nullopt;
  std::optional<std::string> hash = std::nullopt;
  std::optional<std::string> base_url = std::nullopt;

  friend bool operator==(const init&, const init&) = default;
};

// One matched group: ":name" groups by name, "*" and other unnamed groups as "0", "1", ...
struct group {
  std::string name;
  std::optional<std::string> value;  // nullopt: an optional group that did not take part

  friend bool operator==(const group&, const group&) = default;
};

struct component_result {
  std::string input;          // the component string that was matched
  std::vector<group> groups;  // in pattern order

  // The group called `name`, or nullptr.
  [[nodiscard]] const group* find(std::string_view name) const noexcept;
};

// What exec() was given: a URL string (followed by its base URL string, if one was given) or an init.
using match_input = std::variant<std::string, init>;

struct match_result {
  std::vector<match_input> inputs;
  component_result protocol;
  component_result username;
  component_result password;
  component_result hostname;
  component_result port;
  component_result pathname;
  component_result search;
  component_result hash;
};

namespace detail {
struct pattern_impl;
}

// A compiled URL pattern. Immutable after compile(): copies share the compiled form, and the const members
// may be called from several threads at once.
class url_pattern {
 public:
  // Compiles a constructor string ("https://*.kova.app/**"), optionally relative to a base URL.
  [[nodiscard]] static support::result<url_pattern> compile(
      std::string_view input, std::optional<std::string_view> base_url = std::nullopt,
      const options& opts = {});
  // Compiles an init dictionary; components it leaves out (and cannot take from its base_url) match anything.
  [[nodiscard]] static support::result<url_pattern> compile(const init& input, const options& opts = {});

  // Whether a URL string (resolved against base_url if given) matches. An unparsable URL or base never
  // matches.
  [[nodiscard]] bool test(std::string_view input,
                          std::optional<std::string_view> base_url = std::nullopt) const;
  // Whether the components of `input` (canonicalized first) match.
  [[nodiscard]] bool test(const init& input) const;
  // Whether a parsed URL matches.
  [[nodiscard]] bool test(const url::url& input) const;

  // As test(), but on a match returns each component's input and group values.
  [[nodiscard]] std::optional<match_result> exec(
      std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  [[nodiscard]] std::optional<match_result> exec(const init& input) const;
  [[nodiscard]] std::optional<match_result> exec(const url::url& input) const;

  // The canonical pattern string of each component.
  [[nodiscard]] const std::string& protocol() const noexcept;
  [[nodiscard]] const std::string& username() const noexcept;
  [[nodiscard]] const std::string& password() const noexcept;
  [[nodiscard]] const std::string& hostname() const noexcept;
  [[nodiscard]] const std::string& port() const noexcept;
  [[nodiscard]] const std::string& pathname() const noexcept;
  [[nodiscard]] const std::string& search() const noexcept;
  [[nodiscard]] const std::string& hash() const noexcept;

  // Whether any component has a custom regexp group. Such patterns are refused by compile(), so this is
  // false for every pattern that compiled; it is here so callers can state the requirement in code.
  [[nodiscard]] bool has_regexp_groups() const noexcept;

 private:
  explicit url_pattern(std::shared_ptr<const detail::pattern_impl> impl) : m_impl(std::move(impl)) {}

  std::shared_ptr<const detail::pattern_impl> m_impl;
};

}  // namespace urlpattern
