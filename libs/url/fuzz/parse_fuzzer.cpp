// libFuzzer target: any bytes parse to a URL or a failure; a URL's serialization parses back to the same
// serialization (alone, against bases, and after an API setter); every getter runs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view first, std::string_view second) {
  std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(first.size()),
               first.data(), static_cast<int>(second.size()), second.data());
  std::abort();
}

// Reading every getter must not crash, and the result must serialize to something that parses to itself.
void check_round_trip(const url::url& u) {
  const std::string href = u.href();
  (void)u.origin();
  (void)u.protocol();
  (void)u.username();
  (void)u.password();
  (void)u.host();
  (void)u.hostname();
  (void)u.port();
  (void)u.pathname();
  (void)u.search();
  (void)u.hash();
  (void)u.path_segments();
  const auto again = url::parse(href);
  if (!again) fail("serialization does not parse", href, url::to_string(again.error()));
  const std::string second = again->href();
  if (second != href) fail("serialization is not idempotent", href, second);
}

const url::url& base(std::size_t which) {
  static const url::url bases[] = {
      *url::parse("https://user:pass@example.com:8080/a/b/c?q#f"),
      *url::parse("file:///C:/dir/file"),
      *url::parse("sc://host/path"),
      *url::parse("mailto:opaque@path"),
  };
  return bases[which % 4];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto parsed = url::parse(input);
  if (parsed) {
    check_round_trip(*parsed);
  } else {
    (void)url::to_string(parsed.error());
  }

  // The same bytes relative to each kind of base.
  for (std::size_t b = 0; b < 4; ++b) {
    const auto relative = url::parse(input, &base(b));
    if (relative) check_round_trip(*relative);
  }

  // The first byte picks an API setter, the rest is its value, applied to a URL of each kind.
  if (size > 0) {
    const std::string_view value = input.substr(1);
    url::url u = base(data[0] >> 4);
    switch (data[0] % 10) {
      case 0:
        (void)u.set_href(value);
        break;
      case 1:
        u.set_protocol(value);
        break;
      case 2:
        u.set_username(value);
        break;
      case 3:
        u.set_password(value);
        break;
      case 4:
        u.set_host(value);
        break;
      case 5:
        u.set_hostname(value);
        break;
      case 6:
        u.set_port(value);
        break;
      case 7:
        u.set_pathname(value);
        break;
      case 8:
        u.set_search(value);
        break;
      default:
        u.set_hash(value);
        break;
    }
    check_round_trip(u);
  }
  return 0;
}
