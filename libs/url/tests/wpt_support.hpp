// Shared helpers for the data-driven tests: loading the web-platform-tests JSON, exact-size input buffers,
// and readable test names.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace url_test {

// The path of a file under the web-platform-tests data directory (KOVA_TESTDATA_DIR).
[[nodiscard]] std::string testdata_path(std::string_view relative);

// Reads and parses a JSON file; throws std::runtime_error naming the file on any error. The WPT files are
// written for JavaScript, whose strings may hold lone surrogates ("\ud800"); JSON libraries reject those, and
// JavaScript would turn them into U+FFFD on the way into the URL parser, so that replacement is made here.
[[nodiscard]] nlohmann::json load_json(const std::string& path);

// The same replacement on JSON text, exposed for its own test.
[[nodiscard]] std::string replace_lone_surrogate_escapes(std::string_view json_text);

// A copy of a string in a heap block of exactly its size (no terminator), so that AddressSanitizer reports
// any read past the end of the input.
class exact_buffer {
 public:
  explicit exact_buffer(std::string_view text) : m_data(new char[text.size()]), m_size(text.size()) {
    if (!text.empty()) std::memcpy(m_data.get(), text.data(), text.size());
  }
  [[nodiscard]] std::string_view view() const noexcept { return {m_data.get(), m_size}; }

 private:
  std::unique_ptr<char[]> m_data;
  std::size_t m_size;
};

// A GoogleTest-safe name: "<index>_<text with every run of other characters turned into one _>", cut short.
[[nodiscard]] std::string case_name(std::size_t index, std::string_view text);

}  // namespace url_test

namespace url_test {

// One entry of a data file: its name, the raw JSON (printed in every failure), or why the file did not load.
// The entry points into a document shared by all cases, so that GoogleTest's copies of the parameter are
// cheap (every case runs in its own process under CTest, and each process builds all of them).
struct data_case {
  std::string name;
  std::shared_ptr<const nlohmann::json> document;
  const nlohmann::json* entry = nullptr;
  std::string load_error;

  [[nodiscard]] const nlohmann::json& raw() const { return *entry; }
};

// The raw case as GoogleTest prints it with every test (defined out of line, in the optimized support
// library).
void PrintTo(const data_case& c, std::ostream* os);

inline std::string data_case_name(const testing::TestParamInfo<data_case>& info) {
  return info.param.name;
}

inline data_case load_failure(const std::exception& e) {
  return {"load_error", nullptr, nullptr, e.what()};
}

// The object entries of a JSON array file (strings are comments and are skipped). A file that fails to load
// becomes one case that fails with the reason, rather than no cases at all.
template <class Name>
std::vector<data_case> load_array_cases(std::string_view relative, Name&& name_of) {
  std::vector<data_case> cases;
  try {
    const auto data = std::make_shared<const nlohmann::json>(load_json(testdata_path(relative)));
    if (!data->is_array()) throw std::runtime_error(std::string(relative) + " is not a JSON array");
    std::size_t index = 0;
    for (const auto& entry : *data) {
      ++index;
      if (entry.is_string()) continue;
      if (!entry.is_object())
        throw std::runtime_error("entry " + std::to_string(index) + " is not an object");
      cases.push_back({case_name(index, name_of(entry)), data, &entry, {}});
    }
  } catch (const std::exception& e) {
    cases.assign(1, load_failure(e));
  }
  return cases;
}

}  // namespace url_test
