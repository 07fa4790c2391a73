// The URL record as other code builds on it: accessors, the standard's record operations, and parsing with a
// state override the way the API setters and URL Pattern's canonicalizers use it.
#include <string>

#include <gtest/gtest.h>

#include "url/url.hpp"

namespace {

// URL Pattern's canonicalizers all start from this record.
url::url dummy() {
  auto u = url::parse("https://dummy.invalid/");
  EXPECT_TRUE(u.has_value());
  return *u;
}

TEST(record, accessors_expose_the_parsed_components) {
  const auto u = url::parse("HTTPS://User:P%61ss@EXAMPLE.com:8443/a/./b/../c?q=1#frag");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->scheme(), "https");
  EXPECT_EQ(u->scheme_kind(), url::special_scheme::https);
  EXPECT_TRUE(u->is_special());
  EXPECT_EQ(u->username(), "User");
  EXPECT_EQ(u->password(), "P%61ss");
  EXPECT_EQ(u->host_kind(), url::host_type::domain);
  EXPECT_EQ(u->serialized_host(), "example.com");
  EXPECT_EQ(u->port_number(), 8443);
  EXPECT_EQ(u->path(), "/a/c");
  EXPECT_EQ(u->path_segments(), (std::vector<std::string_view>{"a", "c"}));
  EXPECT_EQ(u->query(), "q=1");
  EXPECT_EQ(u->fragment(), "frag");
  EXPECT_EQ(u->origin(), "https://example.com:8443");
  EXPECT_EQ(u->href_without_fragment(), "https://User:P%61ss@example.com:8443/a/c?q=1");
}

TEST(record, empty_and_null_query_and_fragment_differ_in_the_record_not_in_the_getters) {
  const auto empty = url::parse("foo:/p?#");
  const auto none = url::parse("foo:/p");
  ASSERT_TRUE(empty && none);
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(none->query(), std::nullopt);
  EXPECT_EQ(empty->search(), none->search());
  EXPECT_EQ(empty->hash(), none->hash());
  EXPECT_EQ(empty->href(), "foo:/p?#");
  EXPECT_EQ(none->href(), "foo:/p");
}

TEST(record, opaque_paths_and_origins) {
  const auto mail = url::parse("mailto:Someone@Example.com");
  ASSERT_TRUE(mail.has_value());
  EXPECT_TRUE(mail->has_opaque_path());
  EXPECT_FALSE(mail->has_host());
  EXPECT_TRUE(mail->path_segments().empty());
  EXPECT_EQ(mail->path(), "Someone@Example.com");
  EXPECT_EQ(mail->origin(), "null");

  const auto blob = url::parse("blob:https://example.com:443/uuid");
  ASSERT_TRUE(blob.has_value());
  EXPECT_EQ(blob->origin(), "https://example.com");
  const auto nested_blob = url::parse("blob:blob:https://example.com/uuid");
  ASSERT_TRUE(nested_blob.has_value());
  EXPECT_EQ(nested_blob->origin(), "null");
}

// The application URL examples: how the window's URL differs from the text it came from.
TEST(record, serialization_normalizes_scheme_host_path_and_default_port) {
  const struct {
    const char* input;
    const char* href;
  } rows[] = {
      {"http://localhost:5173", "http://localhost:5173/"},
      {"HTTP://LOCALHOST:80/app", "http://localhost/app"},
      {"https://app.kova.app", "https://app.kova.app/"},
      {"localhost:5173", "localhost:5173"},
      {"data:text/html,hello", "data:text/html,hello"},
  };
  for (const auto& row : rows) {
    const auto u = url::parse(row.input);
    ASSERT_TRUE(u.has_value()) << row.input;
    EXPECT_EQ(u->href(), row.href);
  }
}

TEST(state_override, canonicalize_username_and_password) {
  url::url u = dummy();
  u.set_the_username("us er:@");
  u.set_the_password("p\xC3\xA4ss/");
  EXPECT_EQ(u.username(), "us%20er%3A%40");
  EXPECT_EQ(u.password(), "p%C3%A4ss%2F");
}

TEST(state_override, canonicalize_hostname) {
  url::url u = dummy();
  ASSERT_TRUE(url::parse_with_state_override("EXAMPLE.org", u, url::state::hostname));
  EXPECT_EQ(u.hostname(), "example.org");
  // A port is not part of a hostname.
  url::url v = dummy();
  const auto with_port = url::parse_with_state_override("example.org:8080", v, url::state::hostname);
  ASSERT_FALSE(with_port.has_value());
  EXPECT_EQ(with_port.error(), url::parse_error::invalid_domain_character);
  // The hostname ends at the first "/", "?" or "#", which the caller sees as success with a shorter host.
  url::url w = dummy();
  ASSERT_TRUE(url::parse_with_state_override("a.example/path", w, url::state::hostname));
  EXPECT_EQ(w.hostname(), "a.example");
}

TEST(state_override, canonicalize_port_with_and_without_a_scheme) {
  url::url u = dummy();
  ASSERT_TRUE(url::parse_with_state_override("443", u, url::state::port));
  EXPECT_EQ(u.port(), "");  // https's default port is dropped
  url::url v = dummy();
  v.set_scheme_record("foo");
  ASSERT_TRUE(url::parse_with_state_override("443", v, url::state::port));
  EXPECT_EQ(v.port(), "443");
  url::url w = dummy();
  EXPECT_EQ(url::parse_with_state_override("8x", w, url::state::port).has_value(), true);  // stops at "x"
  EXPECT_EQ(w.port(), "8");
  url::url x = dummy();
  EXPECT_EQ(url::parse_with_state_override("x", x, url::state::port).error(), url::parse_error::invalid_port);
  EXPECT_EQ(url::parse_with_state_override("99999", x, url::state::port).error(),
            url::parse_error::invalid_port);
}

TEST(state_override, canonicalize_pathname_without_a_leading_slash) {
  // The "/-" prefix stops the parser from adding a slash or eating a leading dot; it is cut off afterwards.
  url::url u = dummy();
  u.empty_path();
  ASSERT_TRUE(url::parse_with_state_override("/-..x/y z/./", u, url::state::path_start));
  EXPECT_EQ(u.pathname(), "/-..x/y%20z/");
  url::url v = dummy();
  v.empty_path();
  ASSERT_TRUE(url::parse_with_state_override("/a?b#c", v, url::state::path_start));
  EXPECT_EQ(v.pathname(), "/a%3Fb%23c");
}

TEST(state_override, canonicalize_opaque_pathname_search_and_hash) {
  url::url u = dummy();
  u.set_opaque_path_record("");
  ASSERT_TRUE(url::parse_with_state_override("a b\x01", u, url::state::opaque_path));
  EXPECT_EQ(u.pathname(), "a b%01");

  url::url q = dummy();
  q.set_query_record("");
  ASSERT_TRUE(url::parse_with_state_override("a=b c#'", q, url::state::query));
  EXPECT_EQ(q.query(), "a=b%20c%23%27");  // special query set: "'" is encoded too

  url::url f = dummy();
  f.set_fragment_record("");
  ASSERT_TRUE(url::parse_with_state_override("x y`#", f, url::state::fragment));
  EXPECT_EQ(f.fragment(), "x%20y%60#");
}

TEST(state_override, protocol_may_not_cross_between_special_and_not_special) {
  url::url u = dummy();
  ASSERT_TRUE(url::parse_with_state_override("foo:", u, url::state::scheme_start));  // a silent refusal
  EXPECT_EQ(u.scheme(), "https");
  ASSERT_TRUE(url::parse_with_state_override("wss:", u, url::state::scheme_start));
  EXPECT_EQ(u.protocol(), "wss:");
  EXPECT_EQ(url::parse_with_state_override("1x:", u, url::state::scheme_start).error(),
            url::parse_error::invalid_scheme);
  EXPECT_EQ(url::parse_with_state_override("a b:", u, url::state::scheme_start).error(),
            url::parse_error::invalid_scheme);
}

TEST(state_override, states_that_need_a_base_fail_without_one) {
  url::url u = dummy();
  EXPECT_EQ(url::parse_with_state_override("x", u, url::state::relative).error(),
            url::parse_error::relative_url_without_base);
  EXPECT_EQ(url::parse_with_state_override("x", u, url::state::relative_slash).error(),
            url::parse_error::relative_url_without_base);
  EXPECT_EQ(url::parse_with_state_override("x", u, url::state::no_scheme).error(),
            url::parse_error::relative_url_without_base);
}

TEST(api_setters, href_failure_leaves_the_url_unchanged) {
  auto u = url::parse("https://example.com/a");
  ASSERT_TRUE(u.has_value());
  const auto result = u->set_href("http://[::1/");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), url::parse_error::invalid_ipv6);
  EXPECT_EQ(u->href(), "https://example.com/a");
  ASSERT_TRUE(u->set_href("ftp://h/"));
  EXPECT_EQ(u->href(), "ftp://h/");
}

}  // namespace
