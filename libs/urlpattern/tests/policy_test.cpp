// The access policy's five remote URL patterns against the URLs an attacker would try. Every row states
// which patterns must admit the URL and why, argued from the URL Pattern and URL standards.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include <url/url.hpp>
#include <urlpattern/url_pattern.hpp>

namespace {

constexpr std::array<const char*, 5> k_patterns = {
    "https://app.kova.app/**",  // 1: the production host
    "https://www.kova.app/**",  // 2: "www." + the production domain
    "https://*.kova.app/**",    // 3: any name under the production domain
    "http://127.0.0.1:*/**",    // 4: a local development server, any port
    "http://localhost:*/**",    // 5: the same by name
};

class access_policy : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (std::size_t i = 0; i < k_patterns.size(); ++i) {
      auto compiled = urlpattern::url_pattern::compile(k_patterns[i]);
      ASSERT_TRUE(compiled.has_value()) << k_patterns[i] << ": " << compiled.error().message;
      s_patterns[i] = std::move(*compiled);
    }
  }
  static std::array<std::optional<urlpattern::url_pattern>, 5> s_patterns;
};
std::array<std::optional<urlpattern::url_pattern>, 5> access_policy::s_patterns;

// What each pattern compiles to. Components the string leaves out after the path (search, hash) and the
// credentials are wildcards; a host given without a port fixes the port to the default ("").
TEST_F(access_policy, components) {
  const struct {
    std::size_t pattern;
    std::array<const char*, 8>
        components;  // protocol, username, password, hostname, port, pathname, search, hash
  } cases[] = {
      {0, {"https", "*", "*", "app.kova.app", "", "/**", "*", "*"}},
      {1, {"https", "*", "*", "www.kova.app", "", "/**", "*", "*"}},
      {2, {"https", "*", "*", "*.kova.app", "", "/**", "*", "*"}},
      {3, {"http", "*", "*", "127.0.0.1", "*", "/**", "*", "*"}},
      {4, {"http", "*", "*", "localhost", "*", "/**", "*", "*"}},
  };
  for (const auto& c : cases) {
    const urlpattern::url_pattern& p = *s_patterns[c.pattern];
    SCOPED_TRACE(k_patterns[c.pattern]);
    const std::string actual[] = {p.protocol(), p.username(), p.password(), p.hostname(),
                                  p.port(),     p.pathname(), p.search(),   p.hash()};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(actual[i], c.components[i]) << "component " << i;
    EXPECT_FALSE(p.has_regexp_groups());
  }
}

struct policy_row {
  const char* url;
  const char* admitted_by;  // one character per pattern 1..5: '1' admits, '.' does not
  const char* reason;
};

const policy_row k_rows[] = {
    // The intended pages.
    {"https://app.kova.app/", "1.1..", "exact host, default port, \"/\" matches \"/**\""},
    {"https://app.kova.app", "1.1..", "the URL parser gives a special URL the path \"/\""},
    {"https://app.kova.app/a/b?x=1#f", "1.1..",
     "the search and hash patterns are \"*\": the string ends in the path"},
    {"https://app.kova.app/?next=https://evil.com/", "1.1..", "a query is not part of host or path"},
    {"https://www.kova.app/x", ".11..", "exact host of pattern 2; \"*\" in pattern 3 matches \"www\""},
    {"https://a.b.kova.app/", "..1..", "\"*\" is a full wildcard and crosses dots"},
    {"https://app.kova.app/../x", "1.1..", "dot segments are resolved before matching"},
    {"https://app.kova.app\\x", "1.1..",
     "\"\\\" is a path separator in special URLs: host stays app.kova.app"},
    // Canonicalization makes these the same host, so admitting them is right.
    {"HTTPS://APP.KOVA.APP/", "1.1..", "scheme and domain are ASCII-lowercased by the URL parser"},
    {"https://app.kova.app:443/", "1.1..",
     "the default port is dropped, leaving the \"\" the pattern requires"},
    {"https://app%2Ekova.app/", "1.1..", "the host parser percent-decodes before domain-to-ASCII"},
    {"https://\xEF\xBD\x81pp.kova.app/", "1.1..", "IDNA maps fullwidth letters to ASCII: the same host"},
    {"https://b\xC3\xBC\x63her.kova.app/", "..1..",
     "an IDN label becomes xn--bcher-kva, a subdomain of kova.app"},
    {"https://evil.com@app.kova.app/", "1.1..",
     "text before \"@\" is userinfo; username and password are \"*\""},
    // Lookalike and suffix tricks: none of these is a kova.app host.
    {"https://kova.app/", ".....",
     "\"*.kova.app\" requires the \".\" before kova.app; the domain alone is not admitted"},
    {"https://app.kova.app.evil.com/", ".....",
     "the generated expression is anchored: host must end right after kova.app"},
    {"https://evilkova.app/", ".....", "does not end in \".kova.app\""},
    {"https://app-kova.app/", ".....", "does not end in \".kova.app\""},
    {"https://x.kova.app.evil.com/", ".....", "ends in evil.com"},
    {"https://app.kova.app%2Eevil.com/", ".....", "decodes to app.kova.app.evil.com"},
    {"https://app.kova.app\xE3\x80\x82\x65vil.com/", ".....",
     "IDNA maps U+3002 to \".\": app.kova.app.evil.com"},
    {"https://app.kova.app./", ".....",
     "the URL standard keeps a trailing dot; \"app.kova.app.\" is other text"},
    {"https://app.kova.app@evil.com/", ".....", "the host is evil.com; app.kova.app is only the username"},
    {"https://evil.com#@app.kova.app/", ".....", "the host is evil.com; the rest is the fragment"},
    {"https://evil.com/.kova.app", ".....", "the pathname is not the hostname"},
    {"https://evil.com/?https://app.kova.app/", ".....", "the query is not the hostname"},
    // Scheme and port.
    {"http://app.kova.app/", ".....", "protocol pattern is the fixed text \"https\""},
    {"wss://app.kova.app/", ".....", "protocol pattern is the fixed text \"https\""},
    {"https://app.kova.app:8443/", ".....",
     "a host without a port in the pattern fixes the port to \"\" (default)"},
    {"https://www.kova.app:444/", ".....", "same: only the default port"},
    {"https://a.kova.app:8443/", ".....", "same: \"*\" in the hostname does not reach into the port"},
    // A host that only an empty label puts under kova.app. It cannot be resolved or loaded; it is listed so
    // the behaviour is written down: "*" matches the empty string.
    {"https://.kova.app/", "..1..", "\"*\" may be empty and \".kova.app\" ends in \".kova.app\""},
    // Local development servers.
    {"http://127.0.0.1:8080/x", "...1.", "port pattern \"*\" matches any port"},
    {"http://127.0.0.1/", "...1.", "\"*\" also matches the empty (default) port"},
    {"http://127.1:3000/", "...1.", "the IPv4 parser serializes 127.1 as 127.0.0.1"},
    {"http://0x7f.0.0.1:3000/", "...1.", "the IPv4 parser reads hex parts: the same address"},
    {"https://127.0.0.1:8080/", ".....", "protocol pattern is \"http\""},
    {"http://127.0.0.2:8080/", ".....", "another address"},
    {"http://127.0.0.1.evil.com/", ".....", "a domain, not the address"},
    {"http://[::1]:8080/", ".....", "IPv6 loopback serializes as \"[::1]\", not 127.0.0.1"},
    {"http://localhost:3000/", "....1", "port pattern \"*\""},
    {"http://LOCALHOST:3000/", "....1", "the host is lowercased"},
    {"http://localhost./", ".....", "trailing dot kept: \"localhost.\" is other text"},
    {"http://localhost.evil.com:3000/", ".....", "a different domain"},
    {"http://evil.com/?http://localhost:3000/", ".....", "the query is not the hostname"},
    {"https://localhost:3000/", ".....", "protocol pattern is \"http\""},
    // Other schemes never match the special-scheme protocols.
    {"javascript:alert(1)//app.kova.app/", ".....", "protocol javascript"},
    {"data:text/html,https://app.kova.app/", ".....", "protocol data"},
    {"blob:https://app.kova.app/uuid", ".....", "protocol blob; the inner URL is its path"},
    {"not a url", ".....", "does not parse: test() is false"},
};

TEST_F(access_policy, admits_exactly_the_intended_urls) {
  for (const policy_row& row : k_rows) {
    SCOPED_TRACE(std::string(row.url) + " (" + row.reason + ")");
    for (std::size_t i = 0; i < k_patterns.size(); ++i) {
      const bool expected = row.admitted_by[i] == '1';
      EXPECT_EQ(s_patterns[i]->test(row.url), expected) << "pattern " << k_patterns[i];
      // The shell tests parsed URLs; that path must agree with the string path.
      if (auto parsed = url::parse(row.url)) {
        EXPECT_EQ(s_patterns[i]->test(*parsed), expected) << "parsed URL, pattern " << k_patterns[i];
      }
    }
  }
}

TEST_F(access_policy, exec_reports_the_matched_subdomain) {
  const auto result = s_patterns[2]->exec("https://a.b.kova.app/x/y?q#h");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->hostname.input, "a.b.kova.app");
  ASSERT_NE(result->hostname.find("0"), nullptr);
  EXPECT_EQ(result->hostname.find("0")->value, "a.b");
  EXPECT_EQ(result->pathname.find("0")->value, "x/y");
  EXPECT_EQ(result->search.input, "q");
  EXPECT_EQ(result->hash.input, "h");
}

}  // namespace
