// One window's behaviour (see window.hpp): navigation decisions, the committed document, failed
// loads with their retries, crashes, closing, bridge messages and downloads.
#include "common/window.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <utility>

#include "common/backend.hpp"
#include "common/downloads.hpp"

namespace webshell::detail {

// What the window's navigations and responses told about downloads still to come: which addresses
// the user asked for, and which responses were the window's own document. Engines report a
// download without its frame, so it is matched with these by address.
struct window_core::evidence {
  static constexpr std::size_t k_kept = 32;
  std::deque<std::pair<std::string, bool>> navigations;  // address, user gesture; newest last
  std::deque<std::string> main_responses;

  template <class T>
  static void keep(std::deque<T>& list, T item) {
    list.push_back(std::move(item));
    if (list.size() > k_kept) list.pop_front();
  }

  // Takes the newest entry that `match` accepts out of `list`.
  template <class T, class Match>
  static std::optional<T> take(std::deque<T>& list, Match match) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (match(*it)) {
        T found = std::move(*it);
        list.erase(std::next(it).base());
        return found;
      }
    }
    return std::nullopt;
  }
};

// Calls admitted and not answered yet. Shared with the replies, which may outlive the window.
struct window_core::in_flight {
  std::size_t calls = 0;
  std::size_t bytes = 0;
};

namespace {

// The same address, whatever the engine's spelling of it.
bool same_address(std::string_view a, std::string_view b) {
  if (a == b) return true;
  auto pa = url::parse(a);
  auto pb = url::parse(b);
  return pa && pb && pa->href() == pb->href();
}

bool is_file_address(std::string_view url) {
  auto parsed = url::parse(url);
  return parsed && parsed->scheme() == "file";
}

}  // namespace

window_core::window_core(app_state& app, window_port& port, std::string label, std::string webview_label,
                         window_core* opener)
    : m_app(app),
      m_port(port),
      m_opener(opener),
      m_popup(opener != nullptr),
      m_label(std::move(label)),
      m_webview_label(std::move(webview_label)),
      m_evidence(std::make_unique<evidence>()),
      m_in_flight(std::make_shared<in_flight>()) {
  m_site.window_label = m_label;
  m_site.webview_label = m_webview_label;
  m_app.windows.push_back(this);
}

window_core::~window_core() {
  std::erase(m_app.windows, this);
  app_downloads_window_gone(m_app, this);
  // A question still open refuses what it asked for.
  if (m_permission_question && m_permission_question->decide) m_permission_question->decide(false);
}

void window_core::load_as_shell(const std::string& url) {
  m_shell_target = url;
  m_port.load(url);
}

void window_core::open(const std::string& url) {
  m_opened_url = url;
  load_as_shell(url);
}

// ---------------------------------------------------------------------------------------------
// Navigation and links

bool window_core::navigation_requested(const navigation_request& n) {
  const bool gesture = app_user_gesture(m_app, n.user_gesture);
  evidence::keep(m_evidence->navigations, {std::string(n.target), gesture});
  if (!n.main_frame) {
    // A nested frame shows what the engine lets it; it never makes the window's document local.
    const link_route r = route_link(n.target, /*new_window=*/false);
    return r.route == link_route::kind::window && !is_asset_origin(n.target);
  }
  // The shell's own loads (the first one, retries, reloads after a crash) are its decisions; the
  // next decision about that very address is that load.
  bool shell_started = false;
  if (m_shell_target) {
    shell_started = same_address(*m_shell_target, n.target);
    m_shell_target.reset();
  }
  // Closing navigates the page away to an empty document (see close_requested).
  if (m_leaving && n.target == "about:blank") {
    m_next_local = false;
    return true;
  }
  if (!shell_started) {
    // mailto: and tel: go to the system's handler, for a navigation the user started (a click, a
    // key), so that a page cannot launch another program on its own; schemes the window cannot
    // show are refused instead of replacing the application with the engine's error page.
    const link_route r = route_link(n.target, /*new_window=*/false);
    if (r.route == link_route::kind::outside && gesture) app_open_outside(m_app, r.address);
    // Another application's link (slack:, zoommtg:) may go to it once the user agrees.
    if (r.route == link_route::kind::refused) app_link_requested(n.target, gesture, n.frame_known);
    if (r.route != link_route::kind::window) return false;
    // A local file takes the window only from another local file. The engine keeps web pages
    // from linking to one, but loads a file the user drops where the page takes nothing: the
    // application would be gone for the file's text, with whatever the page had not saved.
    if (is_file_address(n.target) && !is_file_address(m_site.committed_url)) return false;
  }
  // A remote page must not be able to put an asset-origin document in the window (it would be a
  // local page, admitted to every command).
  if (!asset_navigation_allowed(n.target, shell_started, m_site.local)) return false;
  m_next_local = is_asset_origin(n.target);
  return true;
}

new_window_verdict window_core::new_window_requested(const new_window_request& r) {
  const bool gesture = app_user_gesture(m_app, r.user_gesture);
  const link_route route = route_link(r.target, /*new_window=*/true);
  if (route.route == link_route::kind::refused) app_link_requested(r.target, gesture, r.frame_known);
  if (route.route != link_route::kind::outside || !gesture) return new_window_verdict::nothing;
  const auto scheme = url::parse(r.target);
  const bool web = scheme && (scheme->scheme() == "http" || scheme->scheme() == "https");
  // A popup's own popups go to the browser: only the application's pages open any.
  if (web && r.scripted && r.sized != false && !m_popup && page_admitted(m_app, m_site)) {
    // Popups are the page's own, one for each click or key of the user (a timer chain the engine
    // counts as the click's opens no more), and a few at a time.
    const auto open =
        std::ranges::count_if(m_app.windows, [this](const window_core* w) { return w->m_opener == this; });
    std::string refusal;
    if (r.source_origin && document_origin(*r.source_origin) != m_site.committed_origin) {
      refusal = "a frame of another origin asked for it";
    } else if (m_popup_input == m_app.last_input) {
      refusal = "the user's input opened one already";
    } else if (static_cast<std::size_t>(open) >= k_max_popups) {
      refusal = std::to_string(k_max_popups) + " are open";
    }
    if (!refusal.empty()) {
      say("refused a popup for " + loggable_address(r.target) + ": " + refusal);
      return new_window_verdict::nothing;
    }
    m_popup_input = m_app.last_input;
    return r.sized ? new_window_verdict::popup : new_window_verdict::popup_if_sized;
  }
  app_open_outside(m_app, route.address);
  return new_window_verdict::outside;
}

bool window_core::popup_sized(std::string_view target, bool sized) {
  if (sized) return true;
  const link_route route = route_link(target, /*new_window=*/true);
  if (route.route == link_route::kind::outside) app_open_outside(m_app, route.address);
  return false;
}

void window_core::load_started() {
  m_provisional = true;
}

void window_core::committed(std::string_view url, bool error_page) {
  m_provisional = false;
  badge_document_gone();
  const bool local = std::exchange(m_next_local, false);
  if (error_page) {
    // The error page has an opaque origin: no message from it is judged as any document's.
    m_site.committed_url.clear();
    m_site.committed_origin.clear();
    m_site.local = false;
    m_showing_error = true;
    return;
  }
  ++m_documents;
  m_last_url = std::string(url);
  m_site.committed_url = m_last_url;
  m_site.committed_origin = document_origin(url);
  if (m_popup) m_port.set_title(popup_title(m_app.ctx.data->app.product_name, url));
  // Only a navigation judged local makes a local document: an asset-origin document that got
  // there any other way counts as remote, which no remote pattern admits.
  m_site.local = local && is_asset_origin(url);
  // Any other document ends the error page and its retries.
  if (std::exchange(m_showing_error, false) || m_retry_seconds != 0)
    m_port.set_timer(window_timer::retry, {});
  m_retry_seconds = 0;
  m_dialogs.clear();
  m_dialogs_stopped = false;
  m_asked_here.clear();
  if (m_leaving) {
    // The page agreed to close once the empty document committed. A document of its own instead
    // means the user chose to stay, when the page asked; when it did not, something else came in
    // the way (the page's own navigation, the engine loading the page again after its network
    // process ended) and the page is left again, within the same patience.
    if (url == "about:blank") {
      page_agreed();
    } else if (m_asked) {
      m_leaving = false;
      m_port.set_timer(window_timer::close, {});
    } else {
      leave_page();
    }
  }
}

std::string popup_title(std::string_view product, std::string_view url) {
  const std::string origin = url.empty() ? std::string("null") : document_origin(url);
  std::string title(product);
  if (origin != "null") title.append(" \u2014 ").append(loggable_address(origin));
  return title;
}

window_size popup_size(window_size asked, window_size opener) {
  const auto fit = [](int wanted, int room, int least) { return std::max(std::min(wanted, room), least); };
  return {fit(asked.width, opener.width, 200), fit(asked.height, opener.height, 150)};
}

void window_core::address_changed(std::string_view url) {
  // A same-document navigation can move the path, never the origin; a change to another origin is
  // a provisional navigation's target, which is not the document that posts messages.
  if (m_provisional || m_site.committed_origin.empty() || m_showing_error) return;
  if (document_origin(url) != m_site.committed_origin) return;
  m_last_url = std::string(url);
  m_site.committed_url = m_last_url;
}

// ---------------------------------------------------------------------------------------------
// Failed loads: the error page with Retry, retries with back-off and when the network returns,
// and one reload after the web process crashed.

void window_core::show_error(load_failure why, const std::string& address) {
  app_watch_network(m_app);
  m_failed_url = address;
  m_port.show_error_page(error_page(m_app, why, address), address);
  m_retry_seconds = next_retry_seconds(m_retry_seconds);
  m_port.set_timer(window_timer::retry, std::chrono::seconds(m_retry_seconds));
}

void window_core::retry_now() {
  m_port.set_timer(window_timer::retry, {});
  if (!m_failed_url.empty()) load_as_shell(m_failed_url);
}

void window_core::load_failed(load_failure why, std::string_view address) {
  m_provisional = false;
  m_next_local = false;
  show_error(why, std::string(address));
}

void window_core::load_finished() {
  m_provisional = false;
  // The reload after a crash does not count as a document that loaded normally.
  if (!std::exchange(m_crash_reload, false) && !m_showing_error) m_crashes = 0;
}

void window_core::web_process_ended() {
  // The document died with its process: nothing speaks for it until the next commit.
  m_site.committed_url.clear();
  m_site.committed_origin.clear();
  const bool was_local = std::exchange(m_site.local, false);
  m_provisional = false;
  if (m_crashes++ == 0) {
    m_crash_reload = true;
    if (m_showing_error) {
      retry_now();
    } else if (m_last_url.empty() && !m_opened_url.empty()) {
      // Nothing had committed yet (the page may have started running, but its commit had not been
      // reported): the engine has no document to reload, so the shell's first load starts again.
      load_as_shell(m_opened_url);
    } else {
      // The shell's own reload of the document that was there, local as it was.
      m_shell_target = m_last_url;
      m_next_local = was_local;
      m_port.reload();
    }
    return;
  }
  show_error(load_failure::crashed, m_showing_error ? m_failed_url : m_last_url);
}

void window_core::timer_due(window_timer which) {
  switch (which) {
    case window_timer::retry:
      retry_now();
      break;
    case window_timer::close:
      // The page neither left nor asked the user: it is not answering.
      if (m_leaving && !m_asked) page_agreed();
      break;
  }
}

void window_core::reload_requested() {
  if (m_showing_error) {
    retry_now();
  } else {
    m_port.reload();
  }
}

void window_core::network_back() {
  if (m_showing_error) retry_now();
}

// ---------------------------------------------------------------------------------------------
// Closing

void window_core::close_requested() {
  if (!m_port.can_ask_page()) {
    m_port.destroy();
    return;
  }
  // Asked before and never answered: the user asks again, and is not kept waiting.
  if (m_leaving && !m_asked) {
    page_agreed();
    return;
  }
  m_leaving = true;
  m_asked = false;
  // A dialog of the page would stand in the way of its answer.
  m_port.dismiss_dialog();
  m_port.set_timer(window_timer::close, k_close_patience);
  leave_page();
}

void window_core::leave_page() {
  // The engine's web process sends a page's storage writes to its network process without waiting,
  // on the same connection as everything else it asks that process, in order. Reading the cookies
  // is asked on that connection and waited for: once the last handler has read them, the writes
  // made before have arrived, whatever the web process's other connections have reported since.
  // The handlers are added now, after the page's own, so they run last.
  m_port.run_script(
      "for (const type of ['pagehide', 'unload']) addEventListener(type, () => void document.cookie);");
  m_port.load("about:blank");
}

bool window_core::dialog_requested(dialog_kind kind) {
  if (m_leaving) {
    if (kind != dialog_kind::before_unload) return false;
    // The page asks the user whether to leave: the user answers, however long it takes.
    m_asked = true;
    m_port.set_timer(window_timer::close, {});
    return true;
  }
  if (m_dialogs_stopped) return false;
  const auto now = m_app.now();
  std::erase_if(m_dialogs, [&](auto t) { return now - t > k_dialog_window; });
  m_dialogs.push_back(now);
  if (m_dialogs.size() > k_dialog_burst) {
    m_dialogs_stopped = true;
    say("the page at " + loggable_address(m_site.committed_url) +
        " opens dialogs without end: it gets no more");
    return false;
  }
  return true;
}

void window_core::page_agreed() {
  m_leaving = false;
  m_port.set_timer(window_timer::close, {});
  // The application's last window is only hidden and ends the loop: the backend then ends its
  // web process in order, so that what the page saved on the way out is written. Popups go with it.
  const auto others =
      std::ranges::count_if(m_app.windows, [this](const window_core* w) { return w != this && !w->m_popup; });
  if (!m_popup && others == 0) {
    m_port.hide();
    app_quit(m_app, 0);
    return;
  }
  m_port.destroy();
}

void window_core::page_closed() {
  // A popup may close itself (a sign-in page does once it has answered). The application's window
  // is the user's: neither its page's window.close() nor a popup's opener.close() ends it.
  if (!m_popup) {
    say("the page at " + loggable_address(m_site.committed_url) + " asked to close the window: it stays");
    return;
  }
  page_agreed();
}

void window_core::closed() {
  badge_document_gone();
  std::erase(m_app.windows, this);
  app_downloads_window_gone(m_app, this);
  // Popups close with the window that opened them.
  for (window_core* w : std::vector<window_core*>(m_app.windows)) {
    if (w->m_opener == this) {
      w->m_opener = nullptr;
      w->m_port.destroy();
    }
  }
  if (m_app.windows.empty()) app_quit(m_app, 0);
}

// ---------------------------------------------------------------------------------------------
// Bridge messages

void window_core::message_received(posted_message& message, message_reply reply,
                                   const message_sender& sender) {
  // A popup has no bridge at all; where the engine names the sender, a nested frame or a document
  // other than the committed one is not heard at all.
  if (m_popup || sender.main_frame == false) return reply.drop();
  if (sender.origin &&
      (m_site.committed_origin.empty() || document_origin(*sender.origin) != m_site.committed_origin)) {
    return reply.drop();
  }
  // The key first, before anything else is read, in time that does not depend on what else the
  // message holds: any frame can post to the channel. Whatever fails it gets no answer.
  const auto key = message.text("key", bridge::k_key_hex_length);
  if (!key || key->size() != bridge::k_key_hex_length || !accepts_key(m_app, *key)) return reply.drop();

  // Then the sender, from the short member that names its document's origin, captured by the
  // script before the page ran: a document that is not the committed one, or one the access policy
  // admits to nothing, is refused before the call's text is read. Its refusal names the command
  // from the message's own short member.
  const auto origin = message.text("origin", bridge::k_max_origin_bytes);
  if (!origin || !message.length("call")) {
    return reply.deliver(
        bridge::encode_failure("invalid call: not a message of the global script interface"));
  }
  if (*origin != m_site.committed_origin || !page_admitted(m_app, m_site)) {
    const auto command = message.text("cmd", bridge::k_max_command_bytes);
    if (!command) {
      return reply.deliver(bridge::encode_failure(message.length("cmd")
                                                      ? "invalid call: command name longer than 256 bytes"
                                                      : "invalid call: command name is not a string"));
    }
    return reply.deliver(bridge::encode_failure(bridge::not_allowed_text(*command)));
  }

  // An admitted page may not queue work without end either: beyond the bounds, nothing is read.
  const std::size_t units = *message.length("call");
  if (units > bridge::k_max_call_bytes)
    return reply.deliver(bridge::encode_failure(bridge::k_too_large_text));
  auto counts = m_in_flight;
  if (counts->calls >= k_max_calls_in_flight || counts->bytes + units > k_max_bytes_in_flight)
    return reply.drop();
  if (!within_budget(units)) return reply.deliver(bridge::encode_failure(bridge::k_too_many_text));
  auto text = message.text("call", bridge::k_max_call_bytes);
  if (!text)
    return reply.deliver(
        bridge::encode_failure("invalid call: not a message of the global script interface"));

  const std::size_t bytes = text->size();
  ++counts->calls;
  counts->bytes += bytes;
  deliver_fn deliver = [counts, bytes, inner = std::move(reply.deliver)](std::string envelope) {
    --counts->calls;
    counts->bytes -= bytes;
    inner(std::move(envelope));
  };
  handle_call(m_app, *origin, *text, m_site, std::move(deliver));
}

bool window_core::within_budget(std::size_t units) {
  // Twice the interface's burst, refilled at its rate.
  constexpr double burst_calls = 2.0 * k_call_rate;
  constexpr double burst_bytes = 2.0 * k_call_burst_bytes;
  const auto now = m_app.now();
  if (!m_budget_at) {
    m_calls_left = burst_calls;
    m_bytes_left = burst_bytes;
  } else {
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - *m_budget_at).count());
    m_calls_left = std::min(burst_calls, m_calls_left + seconds * k_call_rate);
    m_bytes_left = std::min(burst_bytes, m_bytes_left + seconds * k_call_byte_rate);
  }
  m_budget_at = now;
  if (m_calls_left < 1.0 || m_bytes_left < static_cast<double>(units)) return false;
  m_calls_left -= 1.0;
  m_bytes_left -= static_cast<double>(units);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Permissions

permission_verdict window_core::permission_requested(const permission_request& r) {
  const std::string& origin = m_site.committed_origin;
  if (r.what.empty() || origin.empty() || !page_admitted(m_app, m_site)) return permission_verdict::deny;
  if (!r.origin.empty() && document_origin(r.origin) != origin) return permission_verdict::deny;
  // Every part answered before: allowed only when each was.
  bool all_known = true, all_allowed = true;
  for (const auto c : r.what) {
    const auto known =
        answer_kept(c) ? m_app.remembered.find(origin, answer_key(c, r.detail)) : std::optional<bool>{};
    all_known = all_known && known.has_value();
    all_allowed = all_allowed && known.value_or(false);
    if (known == false) return permission_verdict::deny;
  }
  if (all_known) return all_allowed ? permission_verdict::allow : permission_verdict::deny;
  if (m_permission_question) return permission_verdict::deny;
  // Sharing the screen asks every time, and only shortly after a real input of the user's, so that
  // a page cannot keep asking on its own.
  if (std::ranges::none_of(r.what, answer_kept)) {
    return m_app.now() - m_app.last_input <= k_input_window ? permission_verdict::ask
                                                            : permission_verdict::deny;
  }
  const std::string key = answer_key(r.what.front(), r.detail) + "/" + std::to_string(r.what.size());
  if (std::ranges::find(m_asked_here, key) != m_asked_here.end()) return permission_verdict::deny;
  m_asked_here.push_back(key);
  return permission_verdict::ask;
}

void window_core::ask_permission(const permission_request& r, std::function<void(bool allowed)> decide) {
  const permission_verdict verdict = permission_requested(r);
  if (verdict != permission_verdict::ask) return decide(verdict == permission_verdict::allow);
  // The question names the origin that asks; the frame's, where the engine tells, is the page's.
  open_question open;
  open.origin = m_site.committed_origin;
  open.request = r;
  open.decide = std::move(decide);
  question q;
  open.id = q.id = ++m_app.last_question;
  m_permission_question = std::move(open);
  q.title = "Permission";
  q.text = question_text(m_permission_question->origin, r);
  q.buttons = {{"_Allow", question_answer::allow}, {"_Don't Allow", question_answer::deny}};
  // The backend may answer before it returns (when it cannot show the question).
  m_port.ask(q);
}

bool window_core::question_answered(std::uint64_t id, question_answer answer) {
  if (m_permission_question && m_permission_question->id == id) {
    open_question open = std::move(*std::exchange(m_permission_question, std::nullopt));
    const bool allowed = answer == question_answer::allow || answer == question_answer::allow_always;
    // The answer belongs to the origin that was asked about, whatever the window shows by now.
    if (answer != question_answer::dismissed && !open.origin.empty()) {
      for (const auto c : open.request.what) {
        if (answer_kept(c))
          m_app.remembered.remember(open.origin, answer_key(c, open.request.detail), allowed);
      }
    }
    if (open.decide) open.decide(allowed);
    return true;
  }
  if (m_link_question && m_link_question->id == id) {
    open_question open = std::move(*std::exchange(m_link_question, std::nullopt));
    if (answer == question_answer::allow_always) {
      m_app.remembered.remember(open.origin, answer_key(capability::open_link, open.scheme), true);
    }
    if (answer != question_answer::allow && answer != question_answer::allow_always) return true;
    // The user's answer is a real input of theirs, however long they took to give it.
    app_user_input(m_app);
    app_open_outside(m_app, open.address);
    return true;
  }
  return false;
}

permission_state window_core::permission_query(capability what, std::string_view origin) const {
  if (m_site.committed_origin.empty() || !page_admitted(m_app, m_site)) return permission_state::denied;
  if (document_origin(origin) != m_site.committed_origin) return permission_state::denied;
  const auto known = m_app.remembered.find(m_site.committed_origin, answer_key(what));
  if (!known) return permission_state::prompt;
  return *known ? permission_state::granted : permission_state::denied;
}

permission_state window_core::permission_query(std::string_view name, std::string_view origin) const {
  const auto what = queried_capability(name);
  return what ? permission_query(*what, origin) : permission_state::denied;
}

bool window_core::device_names_allowed() const {
  return std::ranges::any_of(std::array{capability::camera, capability::microphone}, [this](capability c) {
    return permission_query(c, m_site.committed_origin) == permission_state::granted;
  });
}

bool window_core::notification_allowed(std::string_view origin, bool main_frame) const {
  return main_frame && !m_popup &&
         permission_query(capability::notifications, origin) == permission_state::granted;
}

// ---------------------------------------------------------------------------------------------
// Downloads

void window_core::response_received(std::string_view url, bool main_frame) {
  if (main_frame) evidence::keep(m_evidence->main_responses, std::string(url));
}

bool window_core::download_requested(const download_request& d) {
  download_start start;
  start.url = d.url;
  start.main_frame = d.main_frame.value_or(false);
  if (!d.main_frame) {
    start.main_frame = evidence::take(m_evidence->main_responses, [&](const std::string& u) {
                         return u == d.url;
                       }).has_value();
  }
  if (d.user_gesture) {
    start.user_gesture = app_user_gesture(m_app, *d.user_gesture);
  } else {
    const auto n = evidence::take(m_evidence->navigations, [&](const auto& e) { return e.first == d.url; });
    start.user_gesture = n && n->second;
  }
  start.shell_menu = d.shell_menu || take_shell_download(d.url);
  start.referrer = d.referrer;
  start.fetch_site = d.fetch_site;
  start.initiator_origin = d.initiator_origin;
  start.page_admitted = !m_site.committed_origin.empty() && page_admitted(m_app, m_site);

  if (const auto refused = download_refusal(start, m_site.committed_origin)) {
    say("refused a download of " + loggable_address(d.url) + ": " + *refused);
    return false;
  }
  // Refused early when the dialog could not open anyway (one at a time: the user can answer only
  // one, and every open dialog stands between the user and quitting).
  if (m_app.downloads.dialog_open) {
    say("refused a download of " + loggable_address(d.url) + ": another save dialog is open");
    return false;
  }
  return true;
}

}  // namespace webshell::detail
