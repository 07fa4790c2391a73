// Conformance with web-platform-tests' urlpatterntestdata.json: one test per entry, checked the way WPT's
// urlpatterntests.js checks it (constructor outcome, component pattern strings, test(), exec() groups).
// Entries that need something this library refuses (custom regexp groups) are listed with a reason in
// known_failures.json; such an entry must still fail, so that a fix shows up as a stale list entry.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <url/url.hpp>
#include <urlpattern/url_pattern.hpp>

namespace {

using nlohmann::json;

// These strings serve as keys into the JSON entries and as the selectors for pattern_component and
// result_component, so a name has to be spelled the same in each place. Both selectors treat a
// name they don't recognise as hash.
const char* const k_components[] = {"protocol", "username", "password", "hostname",
                                    "port",     "pathname", "search",   "hash"};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened throws, so absent
// test data cannot pass for an empty list.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The data holds "\uD83D"-style escapes without a partner. A browser turns such a string into scalar values
// (the lone surrogate becomes U+FFFD) before the URL Pattern code sees it, and the expected values are
// written for that; so each lone surrogate escape is rewritten to "\uFFFD" before parsing.
std::string replace_lone_surrogate_escapes(const std::string& text) {
  const auto code_unit_at = [&](std::size_t i) -> long {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::stol(text.substr(i + 2, 4), nullptr, 16);
  };
  std::string out;
  // The replacement escape is six characters long, like the one it replaces, so the output never
  // outgrows the input and one reservation is enough.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      out.push_back(text[i++]);
      continue;
    }
    const long unit = code_unit_at(i);
    if (unit < 0) {  // any other escape: copy it whole so an escaped backslash is not read as a new escape
      // append stops at the end of the text, so a final single backslash is copied alone, and i
      // then lies past the end and finishes the loop.
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = code_unit_at(i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.append(text, i, 12);
        i += 12;
        continue;
      }
      out += "\\uFFFD";
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // A low surrogate that gets here has no partner, because a valid pair is consumed whole in
      // the branch above.
      out += "\\uFFFD";
    } else {
      out.append(text, i, 6);
    }
    i += 6;
  }
  return out;
}

// A string copied into a heap block of exactly its size, so that a read past its end is caught by ASan.
class exact_buffer {
 public:
  // No terminating NUL is stored, so code that treats the view as a C string runs off the block
  // too. Empty text still gets a zero-length allocation, and the view then has size 0 and a
  // non-null pointer.
  explicit exact_buffer(const std::string& text) : m_size(text.size()), m_data(new char[text.size()]) {
    if (m_size != 0) std::memcpy(m_data.get(), text.data(), m_size);
  }
  // The view points into this object's block, so the exact_buffer must stay alive while the view
  // is in use. The callers keep it as a named local for that reason.
  [[nodiscard]] std::string_view view() const { return {m_data.get(), m_size}; }

 private:
  std::size_t m_size;
  std::unique_ptr<char[]> m_data;
};

// Throws on a wrong type instead of substituting a default, so malformed test data shows up as an
// error naming the member and its value.
std::string as_string(const json& value, const char* what) {
  if (!value.is_string()) throw std::runtime_error(std::string(what) + " is not a string: " + value.dump());
  return value.get<std::string>();
}

// A URLPatternInit from JSON. As with a WebIDL dictionary, members it does not declare are ignored (one entry
// puts "ignoreCase" into the init, where it has no effect); declared members must be strings.
urlpattern::init to_init(const json& object) {
  urlpattern::init result;
  // Pairs each JSON key with the field of result it fills. The spellings differ for the base:
  // baseURL in the data, base_url in the struct. input_json holds the reverse table, and the two
  // must list the same members for inputs to survive the round trip.
  const std::pair<const char*, std::optional<std::string>*> fields[] = {
      {"protocol", &result.protocol}, {"username", &result.username}, {"password", &result.password},
      {"hostname", &result.hostname}, {"port", &result.port},         {"pathname", &result.pathname},
      {"search", &result.search},     {"hash", &result.hash},         {"baseURL", &result.base_url}};
  for (const auto& [key, field] : fields) {
    // An absent key leaves the field unset, whereas an empty string sets it to "". The two stay
    // distinct, since "not given" and "given as empty" are different patterns.
    if (object.contains(key)) *field = as_string(object.at(key), key);
  }
  return result;
}

// Stricter than to_init: an unknown key or a non-boolean value throws, so an option this runner
// does not pass on cannot go unnoticed. An empty object yields the default options.
urlpattern::options to_options(const json& object) {
  if (!object.is_object()) throw std::runtime_error("options is not an object: " + object.dump());
  urlpattern::options result;
  for (const auto& [key, value] : object.items()) {
    if (key != "ignoreCase" || !value.is_boolean())
      throw std::runtime_error("unexpected option: " + object.dump());
    result.ignore_case = value.get<bool>();
  }
  return result;
}

// Owns a copy of its entry, so a case does not depend on the parsed document, which is gone once
// load_cases returns.
struct wpt_case {
  std::size_t index;
  json raw;
  std::string name;
};

// Failure messages show the raw entry rather than the bytes of the struct.
void PrintTo(const wpt_case& c, std::ostream* os) {
  *os << c.raw.dump();
}

std::vector<wpt_case> load_cases() {
  const json data = json::parse(replace_lone_surrogate_escapes(
      read_file(std::string(KOVA_TESTDATA_DIR) + "/wpt/urlpattern/resources/urlpatterntestdata.json")));
  if (!data.is_array()) throw std::runtime_error("urlpatterntestdata.json is not an array");
  std::vector<wpt_case> cases;
  for (const json& entry : data) {
    if (!entry.is_object()) throw std::runtime_error("entry is not an object: " + entry.dump());
    // Keys are checked against a fixed list, because an unknown one could carry an expectation
    // that check would silently leave untested.
    for (const auto& [key, value] : entry.items()) {
      if (key != "pattern" && key != "inputs" && key != "expected_obj" && key != "expected_match" &&
          key != "exactly_empty_components" && key != "//") {
        throw std::runtime_error("unknown key '" + key + "' in " + entry.dump());
      }
    }
    if (!entry.contains("pattern") || !entry.at("pattern").is_array()) {
      throw std::runtime_error("entry without a pattern array: " + entry.dump());
    }
    // A readable, unique test name: the index, then the pattern and the inputs with punctuation squeezed out.
    std::string name = "n" + std::to_string(cases.size()) + "_";
    // For example, entry 0 with the pattern [{"pathname":"/foo/bar"}] and some inputs gets a name
    // that starts n0_pathname_foo_bar_on_.
    std::string summary = entry.at("pattern").dump();
    if (entry.contains("inputs")) summary += "_on_" + entry.at("inputs").dump();
    // Starts as true because the prefix already ends in an underscore, so the opening brackets and
    // quotes of the dump add no second one.
    bool last_was_underscore = true;
    for (const char c : summary) {
      // The ASCII ranges are spelled out because GoogleTest accepts only ASCII letters, digits and
      // underscores in parameter names; the bytes of non-ASCII characters count as punctuation
      // here.
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (alnum) {
        name.push_back(c);
        last_was_underscore = false;
      } else if (!last_was_underscore) {
        name.push_back('_');
        last_was_underscore = true;
      }
      // Cutting the name short cannot make two names equal, since the index and the underscore
      // after it come first and differ for each case.
      if (name.size() >= 90) break;
    }
    cases.push_back({cases.size(), entry, name});
  }
  return cases;
}

// The file is read and parsed on the first call, and later calls return the same vector. If
// loading throws, the static stays uninitialised and the next call tries again.
const std::vector<wpt_case>& all_cases() {
  static const std::vector<wpt_case> cases = load_cases();
  return cases;
}

// known_failures.json: [{"pattern": [...], "inputs": [...], "reason": "..."}], keyed by pattern and inputs.
const json& known_failures() {
  static const json list = [] {
    json parsed = json::parse(read_file(KOVA_URLPATTERN_KNOWN_FAILURES));
    if (!parsed.is_array()) throw std::runtime_error("known_failures.json is not an array");
    for (const json& item : parsed) {
      // The list is validated once, on first use. An empty reason is refused because the text is
      // what the skipped test prints.
      if (!item.is_object() || !item.contains("pattern") || !item.contains("reason") ||
          !item.at("reason").is_string() || item.at("reason").get<std::string>().empty()) {
        throw std::runtime_error("known failure without pattern or reason: " + item.dump());
      }
    }
    return parsed;
  }();
  return list;
}

// Absent inputs become JSON null, which is not equal to an empty array. A known failure must
// therefore leave out inputs exactly when the test entry does.
json inputs_of(const json& entry) {
  return entry.contains("inputs") ? entry.at("inputs") : json();
}

// Returns a pointer into the static list, valid for the rest of the run, or nullptr when the entry
// is not listed. Pattern and inputs are compared as JSON values, so whitespace and key order in
// the file do not matter.
const json* find_known_failure(const json& entry) {
  for (const json& item : known_failures()) {
    const json inputs = item.contains("inputs") ? item.at("inputs") : json();
    if (item.at("pattern") == entry.at("pattern") && inputs == inputs_of(entry)) return &item;
  }
  return nullptr;
}

// Outcome of compiling the entry's pattern: the pattern, or the error text. `inexpressible` is set for
// argument shapes that the C++ overloads cannot even express (JavaScript throws a TypeError for them).
struct compiled {
  // Empty after a failed compile and also for an inexpressible shape. In the second case error
  // stays empty too, so check looks at inexpressible before it reports a compile failure.
  std::optional<urlpattern::url_pattern> pattern;
  std::string error;
  bool inexpressible = false;
};

// Chooses the overload from the number and JSON types of the constructor arguments. A shape not
// foreseen here throws, so new forms in the data cannot pass untested.
compiled compile_entry(const json& args) {
  compiled out;
  // A refused pattern is recorded as data, not thrown, because for many entries failure is the
  // expected outcome and check has to compare it.
  const auto take = [&](support::result<urlpattern::url_pattern> result) {
    if (result) {
      out.pattern = std::move(*result);
    } else {
      out.error = result.error().message;
    }
  };
  if (args.empty()) {
    take(urlpattern::url_pattern::compile(urlpattern::init{}));
  } else if (args[0].is_string()) {
    // Declared outside the inner branches so the buffer outlives whichever compile call reads its
    // view.
    const exact_buffer input(args[0].get<std::string>());
    if (args.size() == 1) {
      take(urlpattern::url_pattern::compile(input.view()));
    } else if (args.size() == 2 && args[1].is_string()) {
      const exact_buffer base(args[1].get<std::string>());
      take(urlpattern::url_pattern::compile(input.view(), base.view()));
    } else if (args.size() == 2 && args[1].is_object()) {
      // Options without a base need an explicit nullopt, as the base comes before the options in
      // the parameter list.
      take(urlpattern::url_pattern::compile(input.view(), std::nullopt, to_options(args[1])));
    } else if (args.size() == 3 && args[1].is_string() && args[2].is_object()) {
      const exact_buffer base(args[1].get<std::string>());
      take(urlpattern::url_pattern::compile(input.view(), base.view(), to_options(args[2])));
    } else if (args.size() == 3 && args[1].is_object() && args[2].is_string()) {
      out.inexpressible = true;  // (string, options, baseURL): no such overload
    } else {
      throw std::runtime_error("unexpected pattern arguments: " + args.dump());
    }
  } else if (args[0].is_object()) {
    if (args.size() == 1) {
      take(urlpattern::url_pattern::compile(to_init(args[0])));
    } else if (args.size() == 2 && args[1].is_object()) {
      take(urlpattern::url_pattern::compile(to_init(args[0]), to_options(args[1])));
    } else if (args.size() >= 2 && args[1].is_string()) {
      out.inexpressible = true;  // (init, baseURL): the base belongs inside the init
    } else {
      throw std::runtime_error("unexpected pattern arguments: " + args.dump());
    }
  } else {
    throw std::runtime_error("unexpected pattern arguments: " + args.dump());
  }
  return out;
}

// Follows JavaScript truthiness for strings: an absent key and an empty string both count as not
// given. It also returns false when object is not a JSON object, which lets derived_pattern_string
// pass a pattern given as a string.
bool truthy_string(const json& object, const char* key) {
  return object.is_object() && object.contains(key) && object.at(key).is_string() &&
         !object.at(key).get<std::string>().empty();
}

bool in_exactly_empty(const json& entry, const std::string& component) {
  if (!entry.contains("exactly_empty_components")) return false;
  for (const json& c : entry.at("exactly_empty_components")) {
    if (c == component) return true;
  }
  return false;
}

// The pattern string WPT expects for a component the entry does not list, derived as urlpatterntests.js does.
std::string derived_pattern_string(const json& entry, const std::string& component) {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> k_earlier = {
      {"protocol", {}},
      {"username", {}},
      {"password", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}}};
  const json& args = entry.at("pattern");
  const json first = args.empty() ? json::object() : args[0];
  // Has to come before the other rules, since the entry states outright that this component is
  // empty and the fallbacks below could produce "*" or a base value.
  if (in_exactly_empty(entry, component)) return "";
  if (truthy_string(first, component.c_str())) return first.at(component).get<std::string>();
  if (first.is_object()) {
    for (const auto& [name, earlier] : k_earlier) {
      if (name != component) continue;
      for (const std::string& e : earlier) {
        // Tests for presence, not truthiness, so an earlier component given as an empty string
        // also blocks inheritance.
        if (first.contains(e)) return "*";
      }
    }
  }
  std::optional<std::string> base_text;
  if (truthy_string(first, "baseURL")) base_text = first.at("baseURL").get<std::string>();
  // A base inside the init wins over one passed as the second argument; the second argument is
  // consulted only when the init has no non-empty baseURL.
  if (!base_text && args.size() > 1 && args[1].is_string()) base_text = args[1].get<std::string>();
  if (base_text && component != "username" && component != "password") {
    // As WPT does: the base URL's component through the URL API, without the ":", "?" or "#" it adds.
    auto base = url::parse(*base_text);
    if (!base) throw std::runtime_error("base URL does not parse: " + *base_text);
    if (component == "protocol") return std::string(base->scheme());
    if (component == "hostname") return base->hostname();
    if (component == "port") return base->port();
    if (component == "pathname") return base->pathname();
    // A base without a query gives an empty pattern, not a wildcard: the component is inherited as
    // empty. The fragment below works the same way.
    if (component == "search") return std::string(base->query().value_or(""));
    return std::string(base->fragment().value_or(""));
  }
  return "*";
}

std::string pattern_component(const urlpattern::url_pattern& p, const std::string& component) {
  if (component == "protocol") return p.protocol();
  if (component == "username") return p.username();
  if (component == "password") return p.password();
  if (component == "hostname") return p.hostname();
  if (component == "port") return p.port();
  if (component == "pathname") return p.pathname();
  if (component == "search") return p.search();
  return p.hash();
}

// The reference points into r, so the match result must outlive it; in check, e does so for the
// whole component loop.
const urlpattern::component_result& result_component(const urlpattern::match_result& r,
                                                     const std::string& c) {
  if (c == "protocol") return r.protocol;
  if (c == "username") return r.username;
  if (c == "password") return r.password;
  if (c == "hostname") return r.hostname;
  if (c == "port") return r.port;
  if (c == "pathname") return r.pathname;
  if (c == "search") return r.search;
  return r.hash;
}

// A group that took no part in the match has no value and becomes JSON null, which keeps it apart
// from a group that matched the empty string.
json groups_json(const urlpattern::component_result& c) {
  json groups = json::object();
  for (const urlpattern::group& g : c.groups) groups[g.name] = g.value ? json(*g.value) : json();
  return groups;
}

// Turns a recorded input back into the shape used by the test data: a string stays a string, and
// an init becomes an object holding only the fields that are set. Writing unset fields as null
// would make the comparison with the entry's inputs fail.
json input_json(const urlpattern::match_input& input) {
  if (const auto* text = std::get_if<std::string>(&input)) return *text;
  const auto& in = std::get<urlpattern::init>(input);
  json object = json::object();
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {
      {"protocol", &in.protocol}, {"username", &in.username}, {"password", &in.password},
      {"hostname", &in.hostname}, {"port", &in.port},         {"pathname", &in.pathname},
      {"search", &in.search},     {"hash", &in.hash},         {"baseURL", &in.base_url}};
  for (const auto& [key, field] : fields) {
    if (*field) object[key] = **field;
  }
  return object;
}

// Runs exec()/test() for the entry's inputs. `inexpressible` as for compile_entry.
struct executed {
  // The answers of exec() and test() are stored separately so that check can verify they agree.
  std::optional<urlpattern::match_result> match;
  bool test = false;
  bool inexpressible = false;
};

// Makes both calls with the same arguments, or neither when the shape is inexpressible. An empty
// array stands for a call without arguments and is passed as an empty init.
executed run_inputs(const urlpattern::url_pattern& pattern, const json& inputs) {
  executed out;
  if (inputs.empty()) {
    out.match = pattern.exec(urlpattern::init{});
    out.test = pattern.test(urlpattern::init{});
  } else if (inputs[0].is_string()) {
    const exact_buffer input(inputs[0].get<std::string>());
    if (inputs.size() == 1) {
      out.match = pattern.exec(input.view());
      out.test = pattern.test(input.view());
    } else if (inputs.size() == 2 && inputs[1].is_string()) {
      const exact_buffer base(inputs[1].get<std::string>());
      out.match = pattern.exec(input.view(), base.view());
      out.test = pattern.test(input.view(), base.view());
    } else {
      throw std::runtime_error("unexpected inputs: " + inputs.dump());
    }
  } else if (inputs[0].is_object()) {
    if (inputs.size() == 1) {
      const urlpattern::init in = to_init(inputs[0]);
      out.match = pattern.exec(in);
      out.test = pattern.test(in);
    } else if (inputs.size() == 2 && inputs[1].is_string()) {
      out.inexpressible = true;  // (init, baseURL): the base belongs inside the init
    } else {
      throw std::runtime_error("unexpected inputs: " + inputs.dump());
    }
  } else {
    throw std::runtime_error("unexpected inputs: " + inputs.dump());
  }
  return out;
}

// Every way the library's answer differs from the entry's expectation (empty: it passes).
std::vector<std::string> check(const json& entry) {
  // Wrong answers from the library are collected here, while malformed test data throws. The
  // difference matters because the test calls check before it looks at known_failures.json, so a
  // throw fails the test even for a listed entry.
  std::vector<std::string> problems;
  const compiled c = compile_entry(entry.at("pattern"));
  const json expected_obj = entry.contains("expected_obj") ? entry.at("expected_obj") : json::object();
  // An inexpressible shape leaves the pattern empty and so satisfies an expected error. When
  // expected_obj is absent, an empty object takes its place and the component strings are all
  // derived.
  if (expected_obj == "error") {
    if (c.pattern) problems.push_back("compiled, but the constructor must fail");
    return problems;
  }
  if (c.inexpressible) {
    problems.push_back("argument shape the C++ API cannot express, but a pattern is expected");
    return problems;
  }
  if (!c.pattern) {
    problems.push_back("compile failed: " + c.error);
    return problems;
  }
  if (!expected_obj.is_object()) throw std::runtime_error("expected_obj is neither \"error\" nor an object");

  for (const std::string component : k_components) {
    std::string expected;
    // An empty string in expected_obj counts as not listed and goes through the derivation, so an
    // expectation of "" has to come from exactly_empty_components or from the base URL.
    if (truthy_string(expected_obj, component.c_str())) {
      expected = expected_obj.at(component).get<std::string>();
    } else {
      expected = derived_pattern_string(entry, component);
    }
    const std::string actual = pattern_component(*c.pattern, component);
    if (actual != expected) {
      problems.push_back(component + " pattern is \"" + actual + "\", expected \"" + expected + "\"");
    }
  }

  // Required only from here on; an entry whose constructor must fail has already returned and need
  // not have it.
  if (!entry.contains("expected_match")) throw std::runtime_error("entry without expected_match");
  const json& expected_match = entry.at("expected_match");
  // Absent inputs become an empty array here, which run_inputs treats as a call without arguments.
  // inputs_of yields null instead, as it serves only to compare entries.
  const json inputs = entry.contains("inputs") ? entry.at("inputs") : json::array();
  const executed e = run_inputs(*c.pattern, inputs);
  if (expected_match == "error") {
    // Only an argument shape that run_inputs could not call counts as an error; a mere non-match
    // does not satisfy this expectation.
    if (!e.inexpressible) problems.push_back("test()/exec() must fail for these inputs");
    return problems;
  }
  if (e.inexpressible) throw std::runtime_error("inexpressible inputs without an expected error");
  if (e.test != e.match.has_value()) problems.push_back("test() and exec() disagree");
  if (expected_match.is_null()) {
    if (e.match) problems.push_back("matched, but no match is expected");
    return problems;
  }
  if (!expected_match.is_object()) throw std::runtime_error("expected_match is not an object");
  if (!e.match) {
    problems.push_back("no match, but a match is expected");
    return problems;
  }
  // When the expectation does not spell out the inputs, the result must report the ones that were
  // passed in.
  const json expected_inputs = expected_match.contains("inputs") ? expected_match.at("inputs") : inputs;
  json actual_inputs = json::array();
  for (const auto& input : e.match->inputs) actual_inputs.push_back(input_json(input));
  if (actual_inputs != expected_inputs) {
    problems.push_back("inputs are " + actual_inputs.dump() + ", expected " + expected_inputs.dump());
  }
  for (const std::string component : k_components) {
    json expected = expected_match.contains(component) ? expected_match.at(component) : json();
    if (expected.is_null()) {
      // The default for a component the entry leaves out is an empty input. A "*" pattern still
      // captures that as group "0" with the value "", whereas an exactly empty pattern has no
      // wildcard and hence no groups.
      expected = {{"input", ""}, {"groups", json::object()}};
      if (!in_exactly_empty(entry, component)) expected["groups"]["0"] = "";
    }
    const auto& actual = result_component(*e.match, component);
    const json actual_json = {{"input", actual.input}, {"groups", groups_json(actual)}};
    if (actual_json != expected) {
      problems.push_back(component + " result is " + actual_json.dump() + ", expected " + expected.dump());
    }
  }
  return problems;
}

class wpt_urlpattern : public testing::TestWithParam<wpt_case> {};

TEST_P(wpt_urlpattern, matches_expectation) {
  const wpt_case& c = GetParam();
  SCOPED_TRACE("case: " + c.raw.dump());
  // Runs before the lookup in the list, because a listed entry must be shown to fail still before
  // it may be skipped.
  const std::vector<std::string> problems = check(c.raw);
  std::string report;
  for (const std::string& p : problems) report += "\n  " + p;
  if (const json* known = find_known_failure(c.raw)) {
    // ASSERT rather than EXPECT, so that a stale entry leaves the test here as a failure and does
    // not go on to the skip.
    ASSERT_FALSE(problems.empty()) << "listed in known_failures.json but passes now; remove the entry";
    GTEST_SKIP() << "known failure: " << known->at("reason").get<std::string>() << report;
  }
  EXPECT_TRUE(problems.empty()) << report;
}

// GoogleTest requires the generated names to be unique and free of punctuation; load_cases has
// already built them that way.
INSTANTIATE_TEST_SUITE_P(data, wpt_urlpattern, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<wpt_case>& param_info) {
                           return param_info.param.name;
                         });

// Every known-failure entry must name an existing case, so the list cannot hide stale entries.
TEST(wpt_urlpattern_known_failures, every_entry_names_a_case) {
  for (const json& item : known_failures()) {
    bool found = false;
    for (const wpt_case& c : all_cases()) {
      const json inputs = item.contains("inputs") ? item.at("inputs") : json();
      // This comparison has to stay the same as the one in find_known_failure; if they drifted
      // apart, an entry could be accepted here and yet never apply to a case.
      if (item.at("pattern") == c.raw.at("pattern") && inputs == inputs_of(c.raw)) found = true;
    }
    EXPECT_TRUE(found) << "no case for known failure " << item.dump();
  }
}

}  // namespace
