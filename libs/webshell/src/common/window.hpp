// One window's behaviour, the same on every platform: which documents the web view may show and
// which one it shows now, links that leave the shell, failed loads and crashes, closing, messages
// from pages and downloads. A backend reports what its toolkit tells it as the events below and
// carries out what the core asks of it through window_port; it decides nothing itself. Main thread
// only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/comforts.hpp"
#include "common/core.hpp"
#include "common/permissions.hpp"

namespace webshell::detail {

// The window's timers: the automatic retry of a failed load, and the patience of a close request
// with a page that does not answer.
enum class window_timer { retry, close };

// The page's own dialogs (print: window.print(), which shows the print dialog).
enum class dialog_kind { alert, confirm, prompt, before_unload, print };

// What the user answers to a question of the shell.
enum class question_answer {
  dismissed,     // closed without an answer (Escape, the window closed, it could not be shown)
  deny,          // "Don't Allow", "Cancel"
  allow,         // "Allow", "Open Link"
  allow_always,  // "Always Allow"
};

// A question of the shell to the user (a page asks for a permission, a link for another
// application), composed by the core. The backend shows it above the window, not modal (nothing
// may keep the user from the window's close button), and reports exactly one answer with
// app_question_answered, `dismissed` when the user closed it or it could not be shown.
struct question {
  std::uint64_t id = 0;  // unique in the run
  std::string title;     // the dialog's title: "Permission", "Open Link"
  std::string text;      // what is asked, naming the origin that asks
  std::string detail;    // a second paragraph, or empty
  struct button {
    std::string label;  // with "_" before the letter of its keyboard mnemonic, where the toolkit has them
    question_answer means;
  };
  std::vector<button> buttons;  // the default first, then in the order of their weight
};

// What a backend does for one window when the core asks.
class window_port {
 public:
  // Loads `url` in the web view (retries, closing).
  virtual void load(const std::string& url) = 0;
  // Loads the web view's document again, as the toolkit's own reload does.
  virtual void reload() = 0;
  // Shows `html` as the document for the failed `address`, as a document without an origin of its
  // own (an opaque one), and reports its commit with `error_page` set.
  virtual void show_error_page(const std::string& html, const std::string& address) = 0;
  // Calls window_core::timer_due(which) after `after`, replacing a pending call of that timer;
  // zero cancels it.
  virtual void set_timer(window_timer which, std::chrono::milliseconds after) = 0;
  // Answers a dialog of the page that the user sees now as cancelled, if there is one.
  virtual void dismiss_dialog() = 0;
  // Hides the window at once.
  virtual void hide() = 0;
  // Shows `title` as the window's title.
  virtual void set_title(const std::string& title) = 0;
  // Shows the window and brings it in front of the user's other windows, with the desktop's
  // `activation_token` where there is one (see activation_token): on a desktop that guards the
  // keyboard focus only a window presented with a token of the user's action may take it. Empty:
  // none.
  virtual void present(const std::string& activation_token) = 0;
  // Closes the window without asking the page; the backend reports closed() once it has gone.
  virtual void destroy() = 0;
  // Runs `source` in the shell's own script world of the document shown now (the page's scripts
  // cannot see or change what it defines), ahead of whatever the core asks next; its result is
  // not awaited.
  virtual void run_script(const std::string& source) = 0;
  // Runs `body` (a function body whose return value is the result) in the shell's own script world
  // of the document shown now, and gives `done` what it returned when that is a string; nothing
  // when it failed or returned something else. `done` is called at most once, on the main thread.
  virtual void evaluate(const std::string& body, std::function<void(std::optional<std::string>)> done) = 0;
  // Whether the page can be asked before the window closes: its web process answers. It is then
  // left for an empty document first, which runs its pagehide and unload handlers, and its
  // beforeunload handlers where the platform shows their question (dialog_requested with
  // before_unload; where it does not, the page is left without asking).
  [[nodiscard]] virtual bool can_ask_page() = 0;

  // --- Comforts (see window_core's "Comforts")
  // One step back or forward in the web view's history, where there is one.
  virtual void go_back() = 0;
  virtual void go_forward() = 0;
  // Loads the web view's document again from the network, not from the cache.
  virtual void reload_from_network() = 0;
  // Asks the engine's own editing to undo or redo what it knows of (the text the user typed into a
  // field); a page's own undo is the page's, which the page runs on the key itself.
  virtual void edit(editing e) = 0;
  // The window takes the whole screen (or gives it back); the backend reports full_screen_changed
  // once it has.
  virtual void set_full_screen(bool on) = 0;
  // Shows the find bar over the page with its text selected and the keyboard in it; or hides it,
  // takes the highlighted matches away and gives the keyboard back to the page. The find bar never
  // changes the size of the window or of the page.
  virtual void show_find_bar(bool shown) = 0;
  // Shows the `step` match of `text` in the page (case ignored, wrapping around), highlights the
  // others and counts them, at most k_max_find_matches; the backend reports the count with
  // find_counted, naming `search` (the core's number of this search, which a later text or closing
  // the bar makes old). An empty `text` takes the highlighting away.
  virtual void find(const std::string& text, find_step step, std::uint64_t search) = 0;
  // Shows `text` (see find_count_text) in the find bar.
  virtual void show_find_count(const std::string& text) = 0;
  // Shows the toolkit's print dialog for the page, above the window and not modal; the backend
  // reports print_dialog_closed once it has gone, printed or not.
  virtual void show_print_dialog() = 0;
  // The name of the application the system opens links of `scheme` with, or nothing.
  [[nodiscard]] virtual std::optional<std::string> application_for(const std::string& scheme) = 0;
  // Shows `q` (see question) over the window.
  virtual void ask(const question& q) = 0;
  // Downloads `url` for the shell's own context menu (the engine's download events follow).
  virtual void download(const std::string& url) = 0;
  // Shows `notice` for the download `id` in the window, in place of what it showed for it before;
  // nothing: shows nothing for it any more.
  virtual void show_download(std::uint64_t id, const std::optional<download_notice>& notice) = 0;

 protected:
  ~window_port() = default;
};

// The answer to one message of the shell's Notification object (js/notifications.js): nothing, a
// permission ("granted", "denied", "default") or whether the notification shows.
using notification_answer = std::variant<std::monostate, std::string, bool>;

// What a backend can read of one message posted to the bridge channel, each part only when the
// core asks for it: a flood of large messages must cost next to nothing until the sender is known.
class posted_message {
 public:
  // The member `name` when it is a string of at most `max_units` UTF-16 code units, converted to
  // UTF-8; nothing when it is missing, not a string or longer.
  [[nodiscard]] virtual std::optional<std::string> text(std::string_view name, std::size_t max_units) = 0;
  // The length in UTF-16 code units of the member `name` when it is a string.
  [[nodiscard]] virtual std::optional<std::size_t> length(std::string_view name) = 0;

 protected:
  ~posted_message() = default;
};

// The answer to one posted message: `deliver` settles the page's call with an envelope; `drop`
// leaves it without an answer (the engine then settles it with nothing). Exactly one of them is
// called, once.
struct message_reply {
  deliver_fn deliver;
  std::function<void()> drop;
};

// What the engine tells of a message's sender, where it tells anything.
struct message_sender {
  std::optional<bool> main_frame;     // posted by the window's own document, not a nested frame
  std::optional<std::string> origin;  // the posting frame's origin; empty: one no document has
};

// A navigation of the web view (or of one of its frames) that the engine asks about.
struct navigation_request {
  std::string_view target;
  bool user_gesture = false;  // the engine says the user started it (see app_user_gesture)
  bool main_frame = true;     // of the window's own document; false: a nested frame's
  bool frame_known = true;    // false: the engine does not say which frame asks (main_frame is a guess)
};

// What the user right-clicked: the addresses of a link, an image and another media element (a
// video, a sound) there, each empty when there is none.
struct menu_target {
  std::string link;
  std::string image;
  std::string media;
};
// The context menu's download items: Download Linked File, Download Image, Download Media.
enum class menu_item { link, image, media };

// A request of the page for a window of its own (target=_blank, window.open).
struct new_window_request {
  std::string_view target;
  bool user_gesture = false;  // the engine says the user started it (see app_user_gesture)
  bool scripted = false;      // window.open, not a link the user followed
  std::optional<bool> sized;  // the page asked for a size of its own (a popup); nothing: not known yet
  bool frame_known = true;    // false: the engine does not say which frame asks
  // The origin of the frame that asked, where the engine tells it.
  std::optional<std::string> source_origin;
};

// What becomes of it: nothing opens, or the address went to the user's browser, or the backend
// opens a popup window in the shell, a child of this one (`popup`; `popup_if_sized`: once it knows
// whether the page asked for a size, which it reports with popup_sized).
enum class new_window_verdict { nothing, outside, popup, popup_if_sized };

// What is known about how a download came about. Unset members are looked up in what the
// window's navigations and responses told before (see navigation_requested, response_received).
struct download_request {
  std::string url;
  std::optional<bool> main_frame;               // the window's own document (or its navigation) started it
  std::optional<bool> user_gesture;             // the engine says the user started it (app_user_gesture)
  std::string referrer;                         // the request's Referer, if any
  std::string fetch_site;                       // its Sec-Fetch-Site, if any
  std::optional<std::string> initiator_origin;  // the origin of the frame that started it, when known
  bool shell_menu = false;                      // the shell's own context menu: the user's action
};

class window_core {
 public:
  // `opener`: the window whose page opened this one as a popup (a child with none of its rights),
  // or nothing for a window of the application.
  window_core(app_state& app, window_port& port, std::string label, std::string webview_label,
              window_core* opener = nullptr);
  ~window_core();
  window_core(const window_core&) = delete;
  window_core& operator=(const window_core&) = delete;

  [[nodiscard]] const std::string& label() const noexcept { return m_label; }
  [[nodiscard]] const std::string& webview_label() const noexcept { return m_webview_label; }
  // The backend's side of this window (a backend reaches its own record of the window through it).
  [[nodiscard]] window_port& port() const noexcept { return m_port; }

  // The shell's own first load of `url` (the window was just created).
  void open(const std::string& url);

  // --- Navigation and links
  // Whether the web view may go where `n` leads. Mail and telephone addresses go to the desktop on
  // the way (for a navigation the user started); schemes the window cannot show are refused.
  [[nodiscard]] bool navigation_requested(const navigation_request& n);
  // target=_blank, window.open. A page the access policy admits may open a popup of its own for a
  // web address (a sign-in window whose page answers it through window.opener): window.open with
  // a size, on the user's gesture, from the page itself (not a frame of another origin), one per
  // real input of the user and at most k_max_popups open at a time; beyond that nothing opens.
  // Every other web address goes to the user's browser, once per real input of the user; nothing
  // else opens.
  [[nodiscard]] new_window_verdict new_window_requested(const new_window_request& r);
  // For popup_if_sized: whether the page asked for a size. False: the address goes to the user's
  // browser instead and the backend drops the window it made. Returns whether the popup opens.
  [[nodiscard]] bool popup_sized(std::string_view target, bool sized);
  // Shows the window in front of the user's other windows, with the desktop's activation token (or
  // none: empty).
  void present(const std::string& activation_token) { m_port.present(activation_token); }
  // Whether a page opened this window as a popup.
  [[nodiscard]] bool popup() const noexcept { return m_popup; }
  // A navigation of the window's document started (provisional: not yet its document).
  void load_started();
  // The web view shows a new document: `url`, or the error page the core asked for.
  void committed(std::string_view url, bool error_page);
  // The committed document changed its address without a load (history.pushState, a fragment).
  void address_changed(std::string_view url);
  // A load of the window's document failed (not cancelled, not refused by a decision).
  void load_failed(load_failure why, std::string_view address);
  void load_finished();
  // The web view's web process ended (crashed, or was killed).
  void web_process_ended();
  // A timer (window_port::set_timer) fired.
  void timer_due(window_timer which);
  // Reload (F5, Ctrl+R, ⌘R): on the error page, Retry.
  void reload_requested();
  // The network came back (see app_network_back).
  void network_back();

  // --- Closing
  // The user asks the window to close (close button, Ctrl+W, Quit). A page that can answer is
  // asked first, by navigating it away to an empty document, which runs its beforeunload handlers;
  // one that cannot (see window_port::can_ask_page) is closed at once, and so is one that gives no
  // answer (neither leaves nor asks the user) within k_close_patience, or by the time the user asks
  // again.
  void close_requested();
  // The page is left for good (its window closes, or the program ends while it is shown): it is
  // navigated to an empty document, and what it writes to its storage as it is left (pagehide,
  // unload) has reached the engine's storage before that document commits, so that ending the
  // page's process afterwards cannot lose it.
  void leave_page();
  // The page opens a dialog: whether the user sees it (true) or it is answered at once as
  // cancelled. While the window closes, only the page's "leave this page?" question is shown; and
  // a document that keeps opening dialogs (more than k_dialog_burst within k_dialog_window) gets
  // no more until the next document.
  [[nodiscard]] bool dialog_requested(dialog_kind kind);
  // The page closed itself (window.close(), or a popup's opener.close()): a popup closes; the
  // application's windows stay.
  void page_closed();
  // The window has gone; the core forgets it. The last window ends the application.
  void closed();
  [[nodiscard]] bool leaving() const noexcept { return m_leaving; }

  // --- Bridge
  // One message posted to the bridge channel by a document of this window's web view. Only the
  // global script interface of the committed top-level document can call: the message must carry
  // this launch's key, the origin of the committed document and a command the access policy admits
  // for it, each checked before anything further is read.
  void message_received(posted_message& message, message_reply reply, const message_sender& sender = {});

  // --- The application's badge
  // One message of navigator.setAppBadge or clearAppBadge (js/badge.js) posted by a document of
  // this window: only the committed document of a page the access policy admits, with this
  // launch's key, sets the badge of the application's icon, which it keeps until it sets another or
  // the document goes (another document commits, the window closes). `main_frame`: what the engine
  // tells of the posting frame, where it tells.
  void badge_message(posted_message& message, std::optional<bool> main_frame = {});
  // The document that set the badge has gone: the badge goes with it.
  void badge_document_gone();

  // --- Downloads
  // A response of a navigation arrived (`main_frame`: the window's own document's).
  void response_received(std::string_view url, bool main_frame);
  // Whether a download may go on to its save dialog (see app_download_started). At
  // most one save dialog is open at a time, across the application: while one is, every further
  // download is refused.
  [[nodiscard]] bool download_requested(const download_request& d);

  // --- Permissions
  // The page, or a frame of it, asks for `r`. A page the access policy admits to nothing, and a
  // frame of another origin than the page's, are refused without a question; what the user
  // answered before for the page's origin stands; otherwise the user is to be asked (`ask`). One
  // question at a time, and in one document at most once for the same thing: a page cannot keep the
  // user answering.
  [[nodiscard]] permission_verdict permission_requested(const permission_request& r);
  // What a backend reports: the engine's request `r`, to be answered with `decide` exactly once:
  // at once, or once the user answered the shell's question naming the origin that asks (a
  // question closed without an answer refuses this request only; the window closing refuses it).
  void ask_permission(const permission_request& r, std::function<void(bool allowed)> decide);
  // What navigator.permissions.query tells a document of `origin` about `what`, or about the
  // permission the page names `name` (one the shell does not ask about is denied).
  [[nodiscard]] permission_state permission_query(capability what, std::string_view origin) const;
  [[nodiscard]] permission_state permission_query(std::string_view name, std::string_view origin) const;
  // Whether the page may learn the names of the camera and microphone (enumerateDevices): only one
  // the user let use either.
  [[nodiscard]] bool device_names_allowed() const;
  // The user answered question `id` of this window; false when it is not one of its open questions.
  bool question_answered(std::uint64_t id, question_answer answer);
  // Whether a document of `origin` (`main_frame`: the window's own) may show a notification now,
  // where the backend shows them itself: the user allowed the window's page to.
  [[nodiscard]] bool notification_allowed(std::string_view origin, bool main_frame) const;
  // One message of the shell's Notification object (js/notifications.js), where the backend shows
  // notifications itself: {kind: "state"} and {kind: "request"} are answered with the permission,
  // which reads "granted" only when the user allowed the page and the system allows the
  // application; {kind: "show", id, title, body} with whether it shows; {kind: "close", id} with
  // nothing. Only the window's own document is heard. `reply` is called exactly once.
  void notification_message(posted_message& message, const message_sender& sender,
                            std::function<void(notification_answer)> reply);
  // The user clicked notification `identifier` of this window (see app_notification_clicked).
  bool notification_clicked(const std::string& identifier);

  // --- Comforts (comforts.cpp)
  // The user gives the window a command (see window_command).
  void command(window_command c);
  // A key of the shell's (keys.hpp), pressed in the window. Before the page sees it: whether the
  // shell takes it at once, which it does (and runs its command) only for a page the access policy
  // admits to nothing, such as the error page, so that no such page can keep a key from the shell.
  // Any other page gets the key first; key_left_by_page once the page has left it (its handlers
  // did not call preventDefault): the command runs, and the shell has taken the key.
  // A page whose web process does not answer (see window_port::can_ask_page) cannot take a key:
  // the shell acts at once too.
  [[nodiscard]] bool key_before_page(window_command c);
  void key_left_by_page(window_command c);
  // The page's web process stopped answering (a page busy in an endless loop). A key of the
  // shell's that the page was given within k_key_patience and has neither left nor taken since
  // acts now: a hung page never hands a key back, and Quit must stay within the user's reach.
  void page_unresponsive();
  // The window took the whole screen, or gave it back (the user's command, the page, the desktop).
  void full_screen_changed(bool on);
  // The find bar: its text changed; Enter (next) or Shift+Enter (previous); the engine counted the
  // matches of the text (nothing found: 0); Escape or its close button.
  void find_text_changed(std::string_view text);
  void find_step_requested(find_step step);
  void find_counted(std::uint64_t search, unsigned matches);
  // Whether `search` is the find bar's search now (an older one's answers are dropped).
  [[nodiscard]] bool find_search_current(std::uint64_t search) const noexcept {
    return m_find_open && search == m_find_search;
  }
  void find_closed();
  [[nodiscard]] bool find_bar_open() const noexcept { return m_find_open; }
  // The page calls window.print(): the print dialog opens as for the user's command, unless the
  // window closes, one is open already, or the page keeps opening dialogs (see dialog_requested).
  void page_print_requested();
  void print_dialog_closed();
  // The shell's own context menu asks to save `url` (Save Image As, Download Linked File): the
  // user's action, which download_requested then never refuses as a page's.
  void shell_menu_download(const std::string& url);
  // Where the engine's context menu does not say what it was opened on (see menu_target_script):
  // the user right-clicked `target` in a document of the window, any frame; the context menu opens
  // (what was right-clicked just before is what it is about; nothing: a document without the
  // script, whose menu saves nothing); one of its download items was chosen.
  void context_menu_target(menu_target target);
  void context_menu_opened();
  void context_menu_save(menu_item what);
  // A download the window started: running, with `received` of `total` bytes (0: not known); done,
  // in the file at `path`; failed for `why` (not when it was cancelled: then nothing more is shown).
  void download_progress(std::uint64_t id, std::string_view name, std::uint64_t received,
                         std::uint64_t total);
  void download_done(std::uint64_t id, std::string_view name, const std::string& path);
  void download_failed(std::uint64_t id, std::string_view name, std::string_view why);
  // The user asks for the folder of a finished download (a click on its notice's button: a real
  // input) or closes its notice.
  void download_folder_requested(std::uint64_t id);
  void download_dismissed(std::uint64_t id);

  // --- What the backends read
  [[nodiscard]] const call_site& site() const noexcept { return m_site; }
  [[nodiscard]] bool showing_error() const noexcept { return m_showing_error; }

 private:
  struct evidence;
  struct in_flight;
  void retry_now();
  void show_error(load_failure why, const std::string& address);
  void page_agreed();
  void load_as_shell(const std::string& url);
  // Takes one call of `units` from the window's budget; false (and nothing taken) beyond it.
  [[nodiscard]] bool within_budget(std::size_t units);

  app_state& m_app;
  window_port& m_port;
  window_core* m_opener;  // while it is open
  bool m_popup;
  std::string m_label;
  std::string m_webview_label;
  call_site m_site;

  std::optional<std::string> m_shell_target;  // the next navigation to it is the shell's own load
  bool m_provisional = false;                 // a navigation started and has not committed
  bool m_next_local = false;                  // the navigation allowed last goes to a local document
  bool m_leaving = false;                     // closing: the page is being navigated away
  bool m_asked = false;                       // ... and the page asked the user whether to leave
  std::string m_last_url;                     // the last committed document's address
  std::string m_opened_url;                   // the address open() loaded

  // Failed loads: the address that failed, whether the error page shows, the retry back-off.
  std::string m_failed_url;
  bool m_showing_error = false;
  unsigned m_retry_seconds = 0;
  // Crashes of the web process since a document last loaded normally.
  int m_crashes = 0;
  bool m_crash_reload = false;
  // Questions: the open ones (at most one about a permission and one about a link); what the
  // committed document has been asked.
  struct open_question {
    std::uint64_t id = 0;
    std::string origin;                        // who asks, and whose answer it becomes
    permission_request request;                // a permission's
    std::function<void(bool allowed)> decide;  // a permission's engine request
    std::string scheme;                        // a link's
    std::string address;
  };
  std::optional<open_question> m_permission_question;
  std::optional<open_question> m_link_question;
  std::vector<std::string> m_asked_here;
  // The dialogs the committed document opened lately, and whether it may open more.
  std::vector<std::chrono::steady_clock::time_point> m_dialogs;
  bool m_dialogs_stopped = false;

  // The real input of the user that opened the last popup: each opens one at most.
  std::optional<std::chrono::steady_clock::time_point> m_popup_input;

  std::unique_ptr<evidence> m_evidence;
  std::shared_ptr<int> m_life = std::make_shared<int>(0);  // gone with the window (late answers)
  // Documents committed so far, and the notifications shown: the system's identifier (unique in
  // the run), the document that showed it and its number there.
  std::uint64_t m_documents = 0;
  struct shown_notification {
    std::uint64_t document;
    std::string page_id;
  };
  std::map<std::string, shown_notification> m_notifications;
  std::shared_ptr<in_flight> m_in_flight;
  // What the calls admitted lately left of the window's budget (see k_call_rate), and when.
  double m_calls_left = 0;
  double m_bytes_left = 0;
  std::optional<std::chrono::steady_clock::time_point> m_budget_at;

  // Comforts: whether the window takes the whole screen; the find bar and its text; whether the
  // print dialog is open; the open question about a link for another application; the addresses
  // the shell's menu asked to download; what each download shown last showed, and where finished
  // ones are.
  struct shown_download {
    std::string text;
    std::string path;
  };
  void app_link_requested(std::string_view target, bool user_gesture, bool frame_known);
  void offer_app_link(const std::string& target);
  [[nodiscard]] bool take_shell_download(std::string_view url);
  void show_download(std::uint64_t id, download_notice notice);
  bool m_full_screen = false;
  // The last key of the shell's that the page was given and has not left yet, and when.
  std::optional<std::pair<window_command, std::chrono::steady_clock::time_point>> m_key_given;
  bool m_find_open = false;
  std::string m_find_text;
  std::uint64_t m_find_search = 0;  // the find bar's search now (see window_port::find)
  bool m_printing = false;
  std::vector<std::string> m_shell_downloads;
  std::optional<menu_target> m_menu_reported;  // right-clicked, before its menu opened
  std::optional<menu_target> m_menu_target;    // what the open context menu is about
  std::map<std::uint64_t, shown_download> m_downloads;
};

// Popups a window may have open at a time.
inline constexpr std::size_t k_max_popups = 3;

// The title of a popup showing `url`: the product's name and the document's origin, so that the
// user sees whose page it is ("KOVA — https://idp.example"); the product's name alone while no
// document with an origin shows.
[[nodiscard]] std::string popup_title(std::string_view product, std::string_view url);

// The size a popup opens with: what its page asked for (`asked`), within the window that opened it
// (`opener`), and at least 200 by 150.
struct window_size {
  int width = 0;
  int height = 0;
  bool operator==(const window_size&) const = default;
};
[[nodiscard]] window_size popup_size(window_size asked, window_size opener);

// How long a key given to the page may still act once its web process has stopped answering
// (the engine notices that some seconds after the key).
inline constexpr std::chrono::seconds k_key_patience{6};
// How long a page may take to answer a close request before it is closed without its answer.
inline constexpr std::chrono::milliseconds k_close_patience{2000};
// More dialogs than this within k_dialog_window, and the document opens no more.
inline constexpr std::size_t k_dialog_burst = 5;
inline constexpr std::chrono::seconds k_dialog_window{10};

// Calls a window may have in flight (admitted, not yet answered) and the call text they carried;
// messages beyond either bound are dropped unanswered, so that a page cannot queue work without end.
inline constexpr std::size_t k_max_calls_in_flight = 64;
inline constexpr std::size_t k_max_bytes_in_flight = 64u * 1024u * 1024u;

// The calls a window's documents may send: at most k_call_rate calls and k_call_byte_rate bytes of
// call text a second, in bursts of at most k_call_rate calls and k_call_burst_bytes (a call of the
// largest size). The global script interface keeps to this budget itself and refuses a call beyond
// it without posting it, so that the engine never carries it; the window allows twice the bursts
// (messages may arrive bunched) at the same rates, and refuses what is beyond before the call's text
// is read. Converting and parsing a call costs the main thread about as much as its size: at this
// rate, a page that sends nothing but the largest calls keeps it busy for a small part of each
// second.
inline constexpr std::size_t k_call_rate = 128;
inline constexpr std::size_t k_call_byte_rate = 4u * 1024u * 1024u;
inline constexpr std::size_t k_call_burst_bytes = 16u * 1024u * 1024u;

}  // namespace webshell::detail
