// The badge on the application's icon on the fake backend: who may set it, what it shows, and that
// it goes with the document that set it.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_backend.hpp"

namespace {

namespace fake = webshell::detail::fake;
using actions = std::vector<std::string>;

const std::string k_page = "http://127.0.0.1:8080/app";
const std::string k_origin = "http://127.0.0.1:8080";

// The defaults form a message that is admitted while k_page is shown, so a refusal case changes
// just the argument it is about. `main_frame` stays empty unless a test states which kind of frame
// sent the message.
void post(fake::window& w, const std::string& badge, const std::string& key = fake::key_hex(),
          const std::string& origin = k_origin, std::optional<bool> main_frame = {}) {
  fake::message m({{"key", key}, {"origin", origin}, {"badge", badge}});
  w.core.badge_message(m, main_frame);
}

TEST(badge, an_admitted_page_sets_it_and_it_goes_with_the_document) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  struct badge_case {
    const char* what;
    std::string badge;
    actions app;
  };
  // The rows share one window and run in order, so each expectation depends on the badge the rows
  // before it left. "3" acts once and its repeat yields no action; after "0" has cleared the
  // badge, the malformed values must leave it cleared. The last row puts 7 up, which the steps
  // after the loop need.
  const badge_case cases[] = {
      {"a count", "3", {"badge 3"}},
      {"the same count again changes nothing", "3", {}},
      {"another count", "12", {"badge 12"}},
      {"a flag", "flag", {"badge flag"}},
      {"0 clears it", "0", {"badge none"}},
      {"cleared again", "0", {}},
      {"not a number", "3x", {}},
      {"negative", "-1", {}},
      {"too large", "99999999999999999999999", {}},
      {"empty", "", {}},
      {"a count once more", "7", {"badge 7"}},
  };
  for (const auto& c : cases) {
    post(w, c.badge);
    EXPECT_EQ(fake::take_app_actions(), c.app) << c.what;
  }
  w.core.address_changed(k_page + "#inbox");
  EXPECT_EQ(fake::take_app_actions(), actions{}) << "the same document, another address";
  // The new document has the same origin, so the 7 goes with the old document and the post of "2"
  // below is still admitted.
  w.core.committed(k_page + "/other", false);
  EXPECT_EQ(fake::take_app_actions(), (actions{"badge none"})) << "the document went";
  post(w, "2");
  EXPECT_EQ(fake::take_app_actions(), (actions{"badge 2"}));
  w.core.closed();
  EXPECT_EQ(fake::take_app_actions(), (actions{"badge none", "end loop"})) << "the window went";
}

TEST(badge, nobody_else_sets_it) {
  fake::application app;
  fake::window w(app.state);
  w.show(k_page);
  post(w, "1", std::string(64, '0'));
  EXPECT_EQ(fake::take_app_actions(), actions{}) << "without the launch's key";
  post(w, "1", fake::key_hex(), "http://127.0.0.2:8080");
  EXPECT_EQ(fake::take_app_actions(), actions{}) << "another origin than the document's";
  post(w, "1", fake::key_hex(), k_origin, false);
  EXPECT_EQ(fake::take_app_actions(), actions{}) << "a frame";
  // No badge is up here, so this commit adds no action of its own. The post below names the new
  // document's own origin, which leaves the access policy as the only ground for refusal.
  w.core.committed("http://127.0.0.2:8080/", false);
  post(w, "1", fake::key_hex(), "http://127.0.0.2:8080");
  EXPECT_EQ(fake::take_app_actions(), actions{}) << "a page the access policy admits to nothing";
}

}  // namespace
