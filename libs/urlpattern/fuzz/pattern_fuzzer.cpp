// libFuzzer target: compile a pattern (a constructor string, or one component of an init) from the first part
// of the input and match the rest against it, checking the invariants that hold for every pattern.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <url/url.hpp>
#include <urlpattern/url_pattern.hpp>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The component of an init chosen by `which`.
std::optional<std::string>& component(urlpattern::init& in, unsigned which) {
  switch (which % 8) {
    case 0:
      return in.protocol;
    case 1:
      return in.username;
    case 2:
      return in.password;
    case 3:
      return in.hostname;
    case 4:
      return in.port;
    case 5:
      return in.pathname;
    case 6:
      return in.search;
    default:
      return in.hash;
  }
}

// Every group value of a match is a piece of that component's input, and test() agrees with exec().
void check_match(const urlpattern::url_pattern& pattern, const std::string& input) {
  const auto result = pattern.exec(input);
  check(result.has_value() == pattern.test(input));
  if (!result) return;
  for (const urlpattern::component_result* c :
       {&result->protocol, &result->username, &result->password, &result->hostname, &result->port,
        &result->pathname, &result->search, &result->hash}) {
    for (const urlpattern::group& g : c->groups) {
      if (g.value) check(c->input.find(*g.value) != std::string::npos);
    }
  }
  // The parsed-URL entry point must give the same answer as the string one.
  if (auto parsed = url::parse(input)) check(pattern.test(*parsed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto flags = provider.ConsumeIntegral<std::uint8_t>();
  const urlpattern::options opts{.ignore_case = (flags & 1) != 0};
  const std::string pattern_text = provider.ConsumeRandomLengthString(512);
  const std::string input = provider.ConsumeRemainingBytesAsString();

  if ((flags & 2) == 0) {
    // A constructor string, relative to a fixed base half of the time.
    const auto pattern =
        (flags & 4) != 0 ? urlpattern::url_pattern::compile(pattern_text, "https://example.com/a/b?q#h", opts)
                         : urlpattern::url_pattern::compile(pattern_text, std::nullopt, opts);
    if (!pattern) return 0;
    check(!pattern->has_regexp_groups());
    check_match(*pattern, input);
    // Compiling the same text again gives the same pattern strings.
    const auto again = urlpattern::url_pattern::compile(pattern_text, std::nullopt, opts);
    if (again && (flags & 4) == 0) {
      check(again->protocol() == pattern->protocol() && again->hostname() == pattern->hostname() &&
            again->pathname() == pattern->pathname() && again->search() == pattern->search());
    }
    return 0;
  }
  // One component of an init, matched against the same component of an init and against a URL string.
  urlpattern::init pattern_init;
  component(pattern_init, flags >> 3) = pattern_text;
  const auto pattern = urlpattern::url_pattern::compile(pattern_init, opts);
  if (!pattern) return 0;
  urlpattern::init input_init;
  component(input_init, flags >> 3) = input;
  const auto result = pattern->exec(input_init);
  check(result.has_value() == pattern->test(input_init));
  check_match(*pattern, input);
  return 0;
}
