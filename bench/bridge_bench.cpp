// The native half of one bridge call, piece by piece, on the program's real compiled-in policy:
// decoding the page's message, judging the caller, writing the reply. desktop_bench.py measures the
// whole round trip through the engine; this one shows which piece of the shell's share costs what,
// with figures that stay steady on a busy machine.
#include <string>

#include <benchmark/benchmark.h>

#include "common/bridge.hpp"
#include "generated_app.hpp"
#include "url/url.hpp"
#include "webshell/context.hpp"
#include "webshell/detail/policy.hpp"

namespace {

// The call text the global script interface posts for __WEBSHELL__.app.getName().
const std::string k_message = R"({"cmd":"app.name","args":{}})";

const webshell::context& app_context() {
  static const webshell::context ctx = [] {
    auto built = webshell::build_context(kova_desktop::k_generated_app);
    if (!built) throw std::runtime_error(built.error().message);
    return std::move(*built);
  }();
  return ctx;
}

void decode_message(benchmark::State& state) {
  for (auto _ : state) {
    auto msg = webshell::bridge::decode(k_message);
    benchmark::DoNotOptimize(msg);
  }
}
BENCHMARK(decode_message);

// A development page (the benchmark's own case), the production host, and a host that no pattern
// admits, which has to try every pattern.
void admit_caller(benchmark::State& state, const char* address) {
  const auto& policy = app_context().policy;
  webshell::caller who;
  who.origin.url = address;
  who.window_label = "main";
  who.webview_label = "main";
  for (auto _ : state) {
    benchmark::DoNotOptimize(policy.admits("app.name", who));
  }
}
BENCHMARK_CAPTURE(admit_caller, loopback, "http://127.0.0.1:8080/bridge/shell-1");
BENCHMARK_CAPTURE(admit_caller, production, "https://app.kova.app/");
BENCHMARK_CAPTURE(admit_caller, refused, "https://example.org/");

void parse_caller_url(benchmark::State& state) {
  for (auto _ : state) {
    auto u = url::parse("http://127.0.0.1:8080/bridge/shell-1");
    benchmark::DoNotOptimize(u);
  }
}
BENCHMARK(parse_caller_url);

void encode_reply(benchmark::State& state) {
  const nlohmann::json value = "KOVA";
  for (auto _ : state) {
    auto envelope = webshell::bridge::encode_success(value);
    benchmark::DoNotOptimize(envelope);
  }
}
BENCHMARK(encode_reply);

}  // namespace

BENCHMARK_MAIN();
