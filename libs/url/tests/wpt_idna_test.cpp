// IdnaTestV2.json (the Unicode IDNA conformance data, as WPT runs it through the URL parser): the host of
// "https://<input>/x" is the expected ASCII form, or the parse fails. Cases that fail for a reason we accept
// are listed with that reason in idna_known_failures.json; a listed case that starts passing fails the test,
// so the list can only shrink.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "url/url.hpp"
#include "wpt_support.hpp"

namespace {

using url_test::data_case;

// Input -> reason, for the ICU this test is built with (KOVA_ICU_MAJOR): an entry names the ICU it
// was seen with, and another ICU (the macOS build's, say) has other UTS #46 data.
const std::map<std::string, std::string>& known_failures() {
  static const std::map<std::string, std::string> list = [] {
    std::map<std::string, std::string> out;
    const nlohmann::json data = url_test::load_json(URL_TESTS_DIR "/idna_known_failures.json");
    for (const auto& entry : data.at("known_failures")) {
      if (entry.at("icu").get<int>() != KOVA_ICU_MAJOR) continue;
      out.emplace(entry.at("input").get<std::string>(), entry.at("reason").get<std::string>());
    }
    return out;
  }();
  return list;
}

std::vector<data_case> idna_cases() {
  auto cases = url_test::load_array_cases("wpt/url/resources/IdnaTestV2.json", [](const nlohmann::json& e) {
    return e.at("input").get<std::string>();
  });
  // The empty input cannot be tried through the URL parser (it would be "https:///x").
  std::erase_if(cases, [](const data_case& c) { return c.load_error.empty() && c.raw().at("input") == ""; });
  return cases;
}

// Whether the URL parser gives what the case expects.
testing::AssertionResult conforms(const nlohmann::json& e) {
  const std::string input = e.at("input").get<std::string>();
  const nlohmann::json& output = e.at("output");
  const auto parsed = url::parse(url_test::exact_buffer("https://" + input + "/x").view());
  if (output.is_null()) {
    if (parsed) return testing::AssertionFailure() << "expected failure, parsed as " << parsed->href();
    return testing::AssertionSuccess();
  }
  if (!parsed) return testing::AssertionFailure() << "failed: " << url::to_string(parsed.error());
  const std::string expected = output.get<std::string>();
  if (parsed->host() != expected || parsed->hostname() != expected || parsed->pathname() != "/x" ||
      parsed->href() != "https://" + expected + "/x") {
    return testing::AssertionFailure() << "got " << parsed->href() << ", expected host " << expected;
  }
  return testing::AssertionSuccess();
}

class idna_test_v2 : public testing::TestWithParam<data_case> {};

TEST_P(idna_test_v2, host_is_converted_or_rejected) {
  const data_case& c = GetParam();
  ASSERT_TRUE(c.load_error.empty()) << c.load_error;
  const auto known = known_failures().find(c.raw().at("input").get<std::string>());
  if (known == known_failures().end()) {
    EXPECT_TRUE(conforms(c.raw()));
  } else {
    EXPECT_FALSE(conforms(c.raw())) << "listed as a known failure (" << known->second
                                    << ") but passes now: remove it from idna_known_failures.json";
  }
}

INSTANTIATE_TEST_SUITE_P(wpt, idna_test_v2, testing::ValuesIn(idna_cases()), url_test::data_case_name);

}  // namespace
