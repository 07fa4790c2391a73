// Parsing throughput over every input of the WPT urltestdata.json (with its base where it has one).
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace {

struct bench_case {
  std::string input;
  std::optional<url::url> base;
};

std::vector<bench_case> load_cases() {
  const std::string path = KOVA_TESTDATA_DIR "/wpt/url/resources/urltestdata.json";
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<bench_case> cases;
  for (const auto& entry : nlohmann::json::parse(text.str())) {
    if (!entry.is_object()) continue;
    bench_case c{entry.at("input").get<std::string>(), std::nullopt};
    if (!entry.at("base").is_null()) {
      auto base = url::parse(entry.at("base").get<std::string>());
      if (base) c.base = std::move(*base);
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

void parse_wpt_inputs(benchmark::State& state) {
  const std::vector<bench_case> cases = load_cases();
  for (auto _ : state) {
    for (const auto& c : cases) {
      auto parsed = url::parse(c.input, c.base ? &*c.base : nullptr);
      benchmark::DoNotOptimize(parsed);
    }
  }
  // Reported as URLs per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cases.size()));
}
BENCHMARK(parse_wpt_inputs)->Unit(benchmark::kMicrosecond);

void parse_and_serialize_wpt_inputs(benchmark::State& state) {
  const std::vector<bench_case> cases = load_cases();
  for (auto _ : state) {
    for (const auto& c : cases) {
      auto parsed = url::parse(c.input, c.base ? &*c.base : nullptr);
      if (parsed) {
        std::string href = parsed->href();
        benchmark::DoNotOptimize(href);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cases.size()));
}
BENCHMARK(parse_and_serialize_wpt_inputs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
