// Speed of the operations the shell performs per call (test a page URL against the policy patterns) and of
// matching long inputs, where the matcher's work must stay linear.
#include <benchmark/benchmark.h>

#include <string>

#include <url/url.hpp>
#include <urlpattern/url_pattern.hpp>

namespace {

constexpr const char* k_policy[] = {"https://app.kova.app/**", "https://www.kova.app/**",
                                    "https://*.kova.app/**", "http://127.0.0.1:*/**",
                                    "http://localhost:*/**"};

void compile_policy(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* text : k_policy) benchmark::DoNotOptimize(urlpattern::url_pattern::compile(text));
  }
}
BENCHMARK(compile_policy);

// The shell's question for one call: does the page URL (already parsed) match any policy pattern?
void test_parsed_url_against_policy(benchmark::State& state) {
  std::vector<urlpattern::url_pattern> patterns;
  for (const char* text : k_policy) patterns.push_back(*urlpattern::url_pattern::compile(text));
  const url::url page = *url::parse("http://localhost:5173/app/settings?tab=profile#top");
  for (auto _ : state) {
    bool any = false;
    for (const auto& p : patterns) any = any || p.test(page);
    benchmark::DoNotOptimize(any);
  }
}
BENCHMARK(test_parsed_url_against_policy);

void test_url_string(benchmark::State& state) {
  const auto pattern = *urlpattern::url_pattern::compile("https://*.kova.app/**");
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test("https://a.b.kova.app/x/y?q#h"));
}
BENCHMARK(test_url_string);

// A long path against patterns with many ways to split it; the argument is the path length.
void exec_long_path(benchmark::State& state, const char* pathname) {
  const auto pattern = *urlpattern::url_pattern::compile(urlpattern::init{.pathname = pathname});
  const urlpattern::init input{.pathname = "/" + std::string(static_cast<std::size_t>(state.range(0)), 'a')};
  for (auto _ : state) benchmark::DoNotOptimize(pattern.exec(input));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(exec_long_path, wildcard_path, "/**")->Range(1 << 10, 100 << 10);
BENCHMARK_CAPTURE(exec_long_path, segments_no_match, "/:a/:b")->Range(1 << 10, 100 << 10);
BENCHMARK_CAPTURE(exec_long_path, many_splits_no_match, "/*a*a*a*a*a*a*a*a*b")->Range(1 << 10, 100 << 10);

}  // namespace

BENCHMARK_MAIN();
