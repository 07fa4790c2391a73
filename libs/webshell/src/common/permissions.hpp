// What pages may ask the user for (notifications, camera, microphone, screen, location, reading the
// clipboard, opening another program), and the user's answers, remembered per origin in a file of
// the application's data directory until the user forgets them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webshell::detail {

enum class capability : std::uint8_t {
  notifications,
  camera,
  microphone,
  display_capture,
  geolocation,
  clipboard_read,
  open_link,  // handing a link of another program's scheme (the request's `detail`) to that program
};

// Whether the user's answer about `what` is kept for later requests: every answer but the one about
// sharing the screen, which is asked each time a page wants it and never kept.
[[nodiscard]] constexpr bool answer_kept(capability what) noexcept {
  return what != capability::display_capture;
}

// The name a capability is remembered by ("notifications", "camera", ...).
[[nodiscard]] std::string_view capability_name(capability what) noexcept;

// The capability a page's navigator.permissions.query names ("camera", "clipboard-read", ...), for
// those the shell asks about; nothing for every other name.
[[nodiscard]] std::optional<capability> queried_capability(std::string_view name) noexcept;

// Where the user's answers are kept: "<data_home>/<identifier>/permissions.json", the application's
// own directory in the platform's directory for the user's application data; empty (nothing is
// kept) without one, or for an identifier that is not one plain directory name.
[[nodiscard]] std::string answers_file(std::string_view data_home, std::string_view identifier);

// What the user is asked, in plain words: "show notifications", "use your camera and microphone".
[[nodiscard]] std::string describe(const std::vector<capability>& what, std::string_view detail = {});

// One request of a page: what it asks for (several at once: camera and microphone), for which
// origin (the requesting frame's, where the engine tells; empty when it does not), and a detail
// that belongs to the question (open_link: the link's scheme).
struct permission_request {
  std::vector<capability> what;
  std::string origin;
  std::string detail;
};

// The shell's question about `r`, naming the origin that asks: "http://a.test wants to show
// notifications".
[[nodiscard]] std::string question_text(std::string_view origin, const permission_request& r);

enum class permission_verdict { allow, deny, ask };

// What navigator.permissions.query says.
enum class permission_state { granted, denied, prompt };

// The user's answers per origin and question, kept in `file` (JSON), written whole to a new file
// readable by the user alone that then replaces the old one, so that an answer is never half
// written. Without a file nothing outlives the run.
class answers {
 public:
  answers() = default;
  // Reads `file`; one that is missing or cannot be read counts as no answers, and an entry that is
  // not an answer (an origin that is not one, a value of the wrong type) is skipped with a message.
  // Answers about sharing the screen that an earlier version kept are dropped (see answer_kept).
  explicit answers(std::string file);

  [[nodiscard]] std::optional<bool> find(std::string_view origin, std::string_view key) const;
  void remember(std::string_view origin, std::string_view key, bool allowed);
  // Forgets every answer (the file is removed).
  void forget_all();
  // The origins answered for `key`: allowed first, then refused.
  [[nodiscard]] std::pair<std::vector<std::string>, std::vector<std::string>> origins(
      std::string_view key) const;

 private:
  void save() const;
  std::string m_file;
  std::map<std::pair<std::string, std::string>, bool, std::less<>> m_answers;
};

// The key an answer about `what` (with its detail) is remembered by.
[[nodiscard]] std::string answer_key(capability what, std::string_view detail = {});

}  // namespace webshell::detail
