// The page the window shows when a load fails: what failed in plain words, and Retry.
#include <algorithm>

#include "common/core.hpp"
#include "common/json.hpp"

namespace webshell {
extern const std::string_view k_error_page_template;  // pages/error.html, embedded by the build
}

namespace webshell::detail {
namespace {

// Text for an HTML element's content.
std::string html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Each input character is looked at once and the output is never scanned again, so the "&" of
    // an entity written here is not escaped a second time: "a<b" gives "a&lt;b".
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Both views point at string literals in text_of, so a copy can outlive the call. error_page
// inserts them without html_text: any wording added must already be valid as HTML.
struct failure_text {
  std::string_view title;
  std::string_view detail;
};

// No text offers a way past a certificate error: there is none.
failure_text text_of(load_failure why) {
  switch (why) {
    case load_failure::cannot_connect:
      return {"Cannot connect",
              "The server did not accept the connection. The page reloads by itself once it does."};
    case load_failure::name_not_found:
      return {"Server not found",
              "The server's name could not be found. Check your network; the page reloads by itself once it "
              "is found."};
    case load_failure::offline:
      return {"You are offline",
              "This computer is not connected to a network. The page reloads by itself when it is."};
    case load_failure::certificate:
      return {
          "Connection not secure",
          "The server's certificate is not trusted, so the page was not opened. It cannot be opened anyway."};
    case load_failure::crashed:
      return {"The page stopped working", "The page ended unexpectedly, and again after it was reloaded."};
    // Leaves the switch for the general text below, which also serves a value that no case names.
    case load_failure::other:
      break;
  }
  return {"The page could not be loaded", "Loading failed. The page reloads by itself."};
}

// Changes the first occurrence only, and leaves `s` as it is when `what` does not occur.
void replace_first(std::string& s, std::string_view what, std::string_view with) {
  if (const auto at = s.find(what); at != std::string::npos) s.replace(at, what.size(), with);
}

}  // namespace

std::string error_page(const app_state& state, load_failure why, std::string_view address) {
  const failure_text text = text_of(why);
  std::string page(k_error_page_template);
  replace_first(page, "__PRODUCT__", html_text(state.ctx.data->app.product_name));
  replace_first(page, "__TITLE__", text.title);
  replace_first(page, "__DETAIL__", text.detail);
  // This marker does not match the beginning of "__ADDRESS_SCRIPT__", since after "__ADDRESS_"
  // comes "S" and not "_"; the two can be filled separately.
  replace_first(page, "__ADDRESS__", html_text(address));
  replace_first(page, "__ADDRESS_SCRIPT__", script_string_literal(address));
  return page;
}

// `previous` is the last wait, 0 before the first retry. Fed its own results, it gives 2, 4, 8,
// 16, 32, then 60 (64 is capped) from there on, so the doubling stays far from overflow.
unsigned next_retry_seconds(unsigned previous) {
  constexpr unsigned k_first = 2;
  constexpr unsigned k_last = 60;
  return previous == 0 ? k_first : std::min(previous * 2, k_last);
}

}  // namespace webshell::detail
