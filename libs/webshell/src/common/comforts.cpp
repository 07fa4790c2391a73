// The everyday comforts (see comforts.hpp): the window's commands, find in page, printing, links
// for other applications, the shell's own downloads and the download notices.
#include "common/comforts.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

#include "common/downloads.hpp"
#include "common/window.hpp"

namespace webshell::detail {
namespace {

// Run in the shell's script world: "page" when the keyboard's focus is in the window's document
// or a frame of its origin, "frame" when it is in a frame of another origin (whose document the
// page cannot reach), however deep.
constexpr std::string_view k_focused_frame_script = R"(let d = document;
for (;;) {
  const f = d.activeElement;
  if (!f || !("contentWindow" in f) || !f.contentWindow) return "page";
  let inner = null;
  try { inner = f.contentDocument; } catch (e) {}
  if (!inner) return "frame";
  d = inner;
})";

}  // namespace

// ---------------------------------------------------------------------------------------------
// What does not depend on a window.

std::string find_count_text(std::optional<unsigned> matches) {
  if (!matches) return {};
  if (*matches == 0) return "No matches";
  if (*matches == 1) return "1 match";
  if (*matches > k_max_find_matches) return std::to_string(k_max_find_matches) + "+ matches";
  return std::to_string(*matches) + " matches";
}

namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; nothing for a name that names no language.
std::optional<std::string> language_of(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
  const auto letters = [](std::string_view s) {
    return !s.empty() &&
           std::ranges::all_of(s, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  };
  const auto bar = locale.find('_');
  const std::string_view language = locale.substr(0, bar);
  if (!letters(language) || language.size() > 3) return std::nullopt;
  if (bar != std::string_view::npos && !letters(locale.substr(bar + 1))) return std::nullopt;
  return std::string(locale);
}

}  // namespace

std::vector<std::string> spelling_languages(const std::function<const char*(const char*)>& env) {
  const auto value = [&](const char* name) -> std::string_view {
    const char* v = env(name);
    return v != nullptr ? v : "";
  };
  // The locale the C library would use for messages; LANGUAGE counts only when one is set.
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (!value(name).empty()) {
      locale = value(name);
      break;
    }
  }
  std::vector<std::string> out;
  const auto add = [&](std::string_view name) {
    auto language = language_of(name);
    if (language && std::ranges::find(out, *language) == out.end()) out.push_back(std::move(*language));
  };
  if (language_of(locale)) {
    std::string_view list = value("LANGUAGE");
    while (!list.empty()) {
      const auto colon = list.find(':');
      add(list.substr(0, colon));
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
  }
  add(locale);
  return out;
}

std::optional<std::string> app_link_scheme(std::string_view target) {
  const auto colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(target[i]);
    const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    scheme += static_cast<char>(std::tolower(c));
  }
  static constexpr std::array<std::string_view, 11> k_own = {
      "http", "https", "file", "about", "data", "blob", "javascript", "mailto", "tel", "ws", "wss"};
  if (std::ranges::find(k_own, scheme) != k_own.end() || scheme == k_asset_scheme) return std::nullopt;
  return scheme;
}

std::string print_file_name(std::string_view title) {
  const std::string name = safe_download_name(title);
  return name == k_fallback_download_name ? "page" : name;
}

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr std::array<const char*, 4> k_units = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  while (value >= 999.5 && unit + 1 < k_units.size()) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, k_units[unit]);
  return text;
}

download_notice download_running(std::string_view name, std::uint64_t received, std::uint64_t total) {
  download_notice n;
  n.now = download_notice::state::running;
  if (total > 0) {
    const double part = std::min(1.0, static_cast<double>(received) / static_cast<double>(total));
    n.fraction = part;
    n.text = std::string(name) + " — " + std::to_string(static_cast<int>(part * 100)) + " % of " +
             size_text(total);
  } else {
    n.text = std::string(name) + " — " + size_text(received);
  }
  return n;
}

download_notice download_done(std::string_view name) {
  download_notice n;
  n.now = download_notice::state::done;
  n.text = std::string(name) + " downloaded";
  n.offers_folder = true;
  return n;
}

download_notice download_failed(std::string_view name, std::string_view why) {
  download_notice n;
  n.now = download_notice::state::failed;
  n.text = "Could not download " + std::string(name);
  if (!why.empty()) n.text += ": " + std::string(why);
  return n;
}

std::optional<std::string> folder_address(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  const std::string_view folder = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
  std::string out = "file://";
  for (const char c : folder) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", u);
      out += escaped;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The window's part.

void window_core::command(window_command c) {
  switch (c) {
    case window_command::back:
      m_port.go_back();
      break;
    case window_command::forward:
      m_port.go_forward();
      break;
    case window_command::reload:
      reload_requested();
      break;
    case window_command::reload_from_network:
      // On the error page there is nothing of the page's to reload: Retry.
      if (m_showing_error) {
        retry_now();
      } else {
        m_port.reload_from_network();
      }
      break;
    case window_command::toggle_full_screen:
      m_port.set_full_screen(!m_full_screen);
      break;
    case window_command::find:
      // Again while it is open: the keyboard goes back to its text.
      m_find_open = true;
      m_port.show_find_bar(true);
      break;
    case window_command::find_next:
    case window_command::find_previous:
      // With nothing to look for yet, the find bar opens for the text.
      if (!m_find_open || m_find_text.empty()) {
        command(window_command::find);
      } else {
        m_port.find(m_find_text, c == window_command::find_next ? find_step::next : find_step::previous,
                    m_find_search);
      }
      break;
    case window_command::print:
      if (m_leaving || m_printing) return;
      m_printing = true;
      m_port.show_print_dialog();
      break;
    case window_command::undo:
      m_port.edit(editing::undo);
      break;
    case window_command::redo:
      m_port.edit(editing::redo);
      break;
    case window_command::close_window:
      close_requested();
      break;
    case window_command::quit:
      app_quit_requested(m_app);
      break;
  }
}

bool window_core::key_before_page(window_command c) {
  if (page_admitted(m_app, m_site) && m_port.can_ask_page()) {
    m_key_given = {c, m_app.now()};
    return false;
  }
  m_key_given.reset();
  command(c);
  return true;
}

void window_core::key_left_by_page(window_command c) {
  m_key_given.reset();
  command(c);
}

void window_core::page_unresponsive() {
  const auto given = std::exchange(m_key_given, std::nullopt);
  if (given && m_app.now() - given->second <= k_key_patience) command(given->first);
}

void window_core::full_screen_changed(bool on) {
  m_full_screen = on;
}

void window_core::find_text_changed(std::string_view text) {
  if (!m_find_open || text == m_find_text) return;
  m_find_text = std::string(text);
  m_port.find(m_find_text, find_step::first, ++m_find_search);
  // Counted once the engine has looked; an empty text has nothing to count.
  m_port.show_find_count(find_count_text(std::nullopt));
}

void window_core::find_step_requested(find_step step) {
  if (!m_find_open || m_find_text.empty()) return;
  m_port.find(m_find_text, step, m_find_search);
}

void window_core::find_counted(std::uint64_t search, unsigned matches) {
  // The count of a text the user has typed past, or of a bar closed since, says nothing now.
  if (!find_search_current(search) || m_find_text.empty()) return;
  m_port.show_find_count(find_count_text(matches));
}

void window_core::find_closed() {
  if (!std::exchange(m_find_open, false)) return;
  m_find_text.clear();
  m_port.find({}, find_step::first, ++m_find_search);
  m_port.show_find_count({});
  m_port.show_find_bar(false);
}

void window_core::page_print_requested() {
  if (m_leaving || m_printing) return;
  // A page the policy refuses prints only on the user's click or key.
  if (!page_admitted(m_app, m_site) && m_app.now() - m_app.last_input > k_input_window) {
    say("refused window.print() of " + loggable_address(m_site.committed_url) +
        ": the user did not ask for it");
    return;
  }
  if (!dialog_requested(dialog_kind::print)) return;
  command(window_command::print);
}

void window_core::print_dialog_closed() {
  m_printing = false;
}

// Links of another application's scheme: only an admitted page's, on the user's gesture, and only
// where the system has an application for the scheme. What the user answered for the scheme and
// the page's origin stands; otherwise the user is asked, one question at a time.
void window_core::app_link_requested(std::string_view target, bool user_gesture, bool frame_known) {
  const auto scheme = app_link_scheme(target);
  if (!scheme || !user_gesture || m_popup) return;
  const std::string& origin = m_site.committed_origin;
  if (origin.empty() || !page_admitted(m_app, m_site)) return;
  if (frame_known) return offer_app_link(std::string(target));
  // The engine does not say which frame follows the link. The user's gesture went where the focus
  // is: a frame of another origin than the page's is never asked about in the page's name.
  std::weak_ptr<int> alive = m_life;
  m_port.evaluate(std::string(k_focused_frame_script), [this, alive, link = std::string(target),
                                                        asker = origin](std::optional<std::string> where) {
    // Only for the document that followed the link.
    if (alive.expired() || m_site.committed_origin != asker) return;
    if (where != "page") {
      say("a frame of another origin than the page asked to open " + loggable_address(link) +
          "; it is not asked in the page's name");
      return;
    }
    offer_app_link(link);
  });
}

void window_core::offer_app_link(const std::string& target) {
  const auto scheme = app_link_scheme(target);
  const std::string origin = m_site.committed_origin;
  if (!scheme || origin.empty() || !page_admitted(m_app, m_site)) return;
  const auto application = m_port.application_for(*scheme);
  if (!application) {
    say("no application opens " + *scheme + ": links; " + loggable_address(target) + " stays unopened");
    return;
  }
  const auto parsed = url::parse(target);
  if (!parsed) return;
  const std::string address = parsed->href();
  const auto known = m_app.remembered.find(origin, answer_key(capability::open_link, *scheme));
  if (known) {
    if (*known) app_open_outside(m_app, address);
    return;
  }
  if (m_link_question) return;
  open_question open;
  open.origin = origin;
  open.scheme = *scheme;
  open.address = address;
  question q;
  open.id = q.id = ++m_app.last_question;
  m_link_question = std::move(open);
  q.title = "Open Link";
  q.text = "Open this link with " + *application + "?";
  q.detail = origin + " wants to open a " + *scheme + ": link. \u201CAlways Allow\u201D opens its " +
             *scheme + ": links from now on without asking.";
  q.buttons = {{"_Open Link", question_answer::allow},
               {"Always _Allow", question_answer::allow_always},
               {"_Cancel", question_answer::deny}};
  m_port.ask(q);
}

void window_core::shell_menu_download(const std::string& url) {
  m_shell_downloads.push_back(url);
  // Kept for the download it starts only; a few at most are ever waiting.
  if (m_shell_downloads.size() > 8) m_shell_downloads.erase(m_shell_downloads.begin());
  m_port.download(url);
}

bool window_core::take_shell_download(std::string_view url) {
  const auto it = std::ranges::find(m_shell_downloads, url);
  if (it == m_shell_downloads.end()) return false;
  m_shell_downloads.erase(it);
  return true;
}

void window_core::show_download(std::uint64_t id, download_notice notice) {
  auto& shown = m_downloads[id];
  // The same words twice (another chunk within the same percent) change nothing on the screen.
  if (shown.text == notice.text) return;
  shown.text = notice.text;
  m_port.show_download(id, notice);
}

void window_core::download_progress(std::uint64_t id, std::string_view name, std::uint64_t received,
                                    std::uint64_t total) {
  show_download(id, download_running(name, received, total));
}

void window_core::download_done(std::uint64_t id, std::string_view name, const std::string& path) {
  m_downloads[id].path = path;
  show_download(id, detail::download_done(name));
}

void window_core::download_failed(std::uint64_t id, std::string_view name, std::string_view why) {
  show_download(id, detail::download_failed(name, why));
}

void window_core::download_folder_requested(std::uint64_t id) {
  const auto it = m_downloads.find(id);
  if (it == m_downloads.end()) return;
  if (const auto folder = folder_address(it->second.path)) app_open_outside(m_app, *folder);
}

void window_core::download_dismissed(std::uint64_t id) {
  if (m_downloads.erase(id) == 0) return;
  m_port.show_download(id, std::nullopt);
}

// The context menu's target, where the engine does not say what the menu was opened on.

void window_core::context_menu_target(menu_target target) {
  m_menu_reported = std::move(target);
}

void window_core::context_menu_opened() {
  m_menu_target = std::exchange(m_menu_reported, std::nullopt);
}

void window_core::context_menu_save(menu_item what) {
  const std::string* url = nullptr;
  if (m_menu_target) {
    url = what == menu_item::link    ? &m_menu_target->link
          : what == menu_item::image ? &m_menu_target->image
                                     : &m_menu_target->media;
  }
  if (url == nullptr || url->empty()) return say("the context menu's target is not known; nothing is saved");
  shell_menu_download(*url);
}

}  // namespace webshell::detail
