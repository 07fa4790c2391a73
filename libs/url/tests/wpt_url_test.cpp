// Conformance with the web-platform-tests URL data: urltestdata.json (and its JavaScript-only companion),
// setters_tests.json and toascii.json, one test per entry.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "url/url.hpp"
#include "wpt_support.hpp"

namespace {

using url_test::data_case;
using url_test::exact_buffer;

// A missing key or a non-string value throws, so a malformed entry stops the test or the load
// rather than being compared as empty text.
std::string str(const nlohmann::json& entry, const char* key) {
  return entry.at(key).get<std::string>();
}

// The getters the data files name, by key.
std::string getter(const url::url& u, const std::string& key) {
  if (key == "href") return u.href();
  if (key == "origin") return u.origin();
  if (key == "protocol") return u.protocol();
  if (key == "username") return u.username();
  if (key == "password") return u.password();
  if (key == "host") return u.host();
  if (key == "hostname") return u.hostname();
  if (key == "port") return u.port();
  if (key == "pathname") return u.pathname();
  if (key == "search") return u.search();
  if (key == "hash") return u.hash();
  throw std::runtime_error("unknown URL attribute " + key);
}

// ---- urltestdata.json: parse the input against the base, compare every attribute. ----

std::vector<data_case> url_cases(std::string_view file) {
  return url_test::load_array_cases(file, [](const nlohmann::json& e) {
    return e.at("input").get<std::string>() + (e.at("base").is_null() ? "" : " base " + str(e, "base"));
  });
}

class urltestdata : public testing::TestWithParam<data_case> {};

TEST_P(urltestdata, parses_to_the_expected_record) {
  const data_case& c = GetParam();
  ASSERT_TRUE(c.load_error.empty()) << c.load_error;
  const nlohmann::json& e = c.raw();
  // An entry without "failure" is expected to parse.
  const bool expect_failure = e.value("failure", false);

  // The API URL parser: a base that fails to parse makes the whole parse fail.
  std::optional<url::url> base;
  if (!e.at("base").is_null()) {
    const exact_buffer base_text(str(e, "base"));
    auto parsed_base = url::parse(base_text.view());
    if (!parsed_base) {
      // A failed base settles the case: it passes just when failure was expected, and the input is
      // not parsed at all.
      EXPECT_TRUE(expect_failure) << "base failed: " << url::to_string(parsed_base.error());
      return;
    }
    base = std::move(*parsed_base);
  }
  const exact_buffer input(str(e, "input"));
  const auto parsed = url::parse(input.view(), base ? &*base : nullptr);
  if (expect_failure) {
    EXPECT_FALSE(parsed.has_value()) << "parsed as " << parsed->href();
    return;
  }
  ASSERT_TRUE(parsed.has_value()) << "failed: " << url::to_string(parsed.error());
  for (const char* key : {"href", "protocol", "username", "password", "host", "hostname", "port", "pathname",
                          "search", "hash"}) {
    EXPECT_EQ(getter(*parsed, key), str(e, key)) << key;
  }
  // Origin is compared apart from the others because an entry may leave it out, and str() would
  // throw on the missing key.
  if (e.contains("origin")) {
    EXPECT_EQ(parsed->origin(), str(e, "origin"));
  }

  // The serialization parses back to itself.
  const std::string href = parsed->href();
  // No base is passed, so href must be absolute by itself. The temporary buffer lives to the end
  // of this statement, which covers the call.
  const auto reparsed = url::parse(exact_buffer(href).view());
  ASSERT_TRUE(reparsed.has_value()) << "href does not parse again: " << href;
  EXPECT_EQ(reparsed->href(), href);
}

// GoogleTest builds the cases while registering tests, before a test body runs, which is why a
// load error travels inside the parameter and is asserted on first.
INSTANTIATE_TEST_SUITE_P(wpt, urltestdata, testing::ValuesIn(url_cases("wpt/url/resources/urltestdata.json")),
                         url_test::data_case_name);
// The separate prefix keeps test names apart, as both files number their entries from 1.
INSTANTIATE_TEST_SUITE_P(wpt_javascript_only, urltestdata,
                         testing::ValuesIn(url_cases("wpt/url/resources/urltestdata-javascript-only.json")),
                         url_test::data_case_name);

// ---- setters_tests.json: parse href, run one API setter, compare the attributes listed. ----

std::vector<data_case> setter_cases() {
  std::vector<data_case> cases;
  try {
    // This file is an object with one array per setter, so load_array_cases, which demands a
    // top-level array, cannot read it.
    const nlohmann::json data =
        url_test::load_json(url_test::testdata_path("wpt/url/resources/setters_tests.json"));
    // One flat array of the entries, each tagged with the setter it is for.
    auto flat = std::make_shared<nlohmann::json>(nlohmann::json::array());
    for (const auto& [attribute, entries] : data.items()) {
      if (attribute == "comment") continue;
      for (const auto& entry : entries) {
        // Copied because data is const and the tag has to be added; the copy also outlives data,
        // which ends with this function.
        nlohmann::json raw = entry;
        raw["setter"] = attribute;
        flat->push_back(std::move(raw));
      }
    }
    // Pointers into flat are taken in a second pass, once it has its final size: a push_back could
    // move the elements and leave earlier pointers dangling. The index runs on across setters, so
    // if the first has 2 entries the next starts at 3.
    std::size_t index = 0;
    for (const auto& entry : *flat) {
      ++index;
      cases.push_back({url_test::case_name(index, str(entry, "setter") + " " + str(entry, "href") + " " +
                                                      str(entry, "new_value")),
                       flat,
                       &entry,
                       {}});
    }
  } catch (const std::exception& e) {
    // Drops the cases built so far, so the load error is the single result.
    cases.assign(1, url_test::load_failure(e));
  }
  return cases;
}

// Setter results are not reported here; the caller judges success by reading attributes back. An
// unknown name throws, so a new setter in the data cannot pass untested.
void apply_setter(url::url& u, const std::string& setter, std::string_view value) {
  if (setter == "href") {
    (void)u.set_href(value);  // a failing href setter throws in JavaScript and leaves the URL as it was
  } else if (setter == "protocol") {
    u.set_protocol(value);
  } else if (setter == "username") {
    u.set_username(value);
  } else if (setter == "password") {
    u.set_password(value);
  } else if (setter == "host") {
    u.set_host(value);
  } else if (setter == "hostname") {
    u.set_hostname(value);
  } else if (setter == "port") {
    u.set_port(value);
  } else if (setter == "pathname") {
    u.set_pathname(value);
  } else if (setter == "search") {
    u.set_search(value);
  } else if (setter == "hash") {
    u.set_hash(value);
  } else {
    throw std::runtime_error("unknown setter " + setter);
  }
}

class setters : public testing::TestWithParam<data_case> {};

TEST_P(setters, setter_gives_the_expected_attributes) {
  const data_case& c = GetParam();
  ASSERT_TRUE(c.load_error.empty()) << c.load_error;
  const nlohmann::json& e = c.raw();
  auto parsed = url::parse(exact_buffer(str(e, "href")).view());
  ASSERT_TRUE(parsed.has_value()) << url::to_string(parsed.error());
  apply_setter(*parsed, str(e, "setter"), exact_buffer(str(e, "new_value")).view());
  // Just the listed attributes are compared; getter() throws on a name it does not know.
  for (const auto& [key, value] : e.at("expected").items()) {
    EXPECT_EQ(getter(*parsed, key), value.get<std::string>()) << key;
  }
}

INSTANTIATE_TEST_SUITE_P(wpt, setters, testing::ValuesIn(setter_cases()), url_test::data_case_name);

// ---- toascii.json: the host of "https://<input>/x", and the host and hostname setters. ----

std::vector<data_case> toascii_cases() {
  return url_test::load_array_cases("wpt/url/resources/toascii.json",
                                    [](const nlohmann::json& e) { return str(e, "input"); });
}

class toascii : public testing::TestWithParam<data_case> {};

TEST_P(toascii, host_is_converted_or_rejected) {
  const data_case& c = GetParam();
  ASSERT_TRUE(c.load_error.empty()) << c.load_error;
  const nlohmann::json& e = c.raw();
  const std::string input = str(e, "input");
  const nlohmann::json& output = e.at("output");

  const auto parsed = url::parse(exact_buffer("https://" + input + "/x").view());
  if (output.is_null()) {
    EXPECT_FALSE(parsed.has_value()) << "parsed as " << parsed->href();
  } else {
    ASSERT_TRUE(parsed.has_value()) << url::to_string(parsed.error());
    EXPECT_EQ(parsed->host(), output.get<std::string>());
    EXPECT_EQ(parsed->hostname(), output.get<std::string>());
    // The path shows where the host ended: an input such as "a/b" would give "/b/x" here.
    EXPECT_EQ(parsed->pathname(), "/x");
    EXPECT_EQ(parsed->href(), "https://" + output.get<std::string>() + "/x");
  }
  // The setters keep the old host when the new one is rejected.
  for (const bool use_host_setter : {true, false}) {
    // A fresh URL for each setter, so the result of set_host cannot hide what set_hostname does.
    auto u = url::parse("https://x/x");
    ASSERT_TRUE(u.has_value());
    if (use_host_setter) {
      u->set_host(exact_buffer(input).view());
    } else {
      u->set_hostname(exact_buffer(input).view());
    }
    // The starting URL has no port, so host and hostname share one expected value; for a null
    // output it is the starting "x".
    const std::string expected = output.is_null() ? "x" : output.get<std::string>();
    EXPECT_EQ(use_host_setter ? u->host() : u->hostname(), expected)
        << (use_host_setter ? "host" : "hostname");
  }
}

INSTANTIATE_TEST_SUITE_P(wpt, toascii, testing::ValuesIn(toascii_cases()), url_test::data_case_name);

}  // namespace
