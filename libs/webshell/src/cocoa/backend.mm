// AppKit + WKWebView backend: the application with its default menu, windows with one web view
// each, the bridge's message channel and the asset origin, on the core's backend interface. Every
// decision is the core's (common/window.hpp): this file wires what AppKit and WebKit report to it
// and carries out what it asks. The Objective-C objects that need no C++ live in app_objects.mm,
// web_objects.mm and downloads.mm.
#import <AppKit/AppKit.h>
#import <Network/Network.h>
#import <WebKit/WebKit.h>
#include <dispatch/dispatch.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#import "cocoa_objects.h"
#include "common/backend.hpp"
#include "common/comforts.hpp"
#include "common/core.hpp"
#include "common/downloads.hpp"
#include "common/keys.hpp"
#include "common/window.hpp"

namespace webshell::detail {
namespace {

NSString* ns_string(std::string_view text) {
  NSString* s = [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
  return s != nil ? s : @"";
}

// Nothing when the text holds what UTF-8 cannot carry (a lone surrogate from a page, say).
std::optional<std::string> std_string(NSString* _Nullable text) {
  if (text == nil) return std::nullopt;
  NSData* bytes = [text dataUsingEncoding:NSUTF8StringEncoding];
  if (bytes == nil) return std::nullopt;
  return std::string(static_cast<const char*>(bytes.bytes), bytes.length);
}

std::string url_text(NSURL* _Nullable url) {
  return std_string(url != nil ? url.absoluteString : nil).value_or("");
}

// What WKWebView lacks, which the shell's own scripts give (see window_scripts): notifications
// for pages, the shell's answers in navigator.permissions.query, a report of window.print() (no
// public delegate method has it), and what the context menu was opened on.
constexpr engine_gaps k_gaps{.no_page_notifications = true,
                             .no_permission_answers = true,
                             .no_print_event = true,
                             .no_menu_target = true};

// One window of the shell: the objects that keep its web view connected (AppKit and WebKit hold
// their delegates weakly: this record is what keeps them alive), and the core that decides for it.
struct window_record final : window_port {
  window_record(app_state& app, std::string label, std::string webview_label, window_core* opener = nullptr)
      : state(&app), core(app, *this, std::move(label), std::move(webview_label), opener) {}

  void load(const std::string& url) override {
    NSURL* address = [NSURL URLWithString:ns_string(url)];
    if (address != nil) [view loadRequest:[NSURLRequest requestWithURL:address]];
  }
  void reload() override { [view reload_page]; }
  void show_error_page(const std::string& html, const std::string&) override {
    [tracker show_error_page:ns_string(html) in:view];
  }
  void set_timer(window_timer which, std::chrono::milliseconds after) override {
    NSTimer* __strong& timer = timers[static_cast<int>(which)];
    [timer invalidate];
    timer = nil;
    if (after.count() <= 0) return;
    window_record* r = this;
    timer = [NSTimer timerWithTimeInterval:static_cast<double>(after.count()) / 1000.0
                                   repeats:NO
                                     block:^(NSTimer* fired) {
                                       (void)fired;
                                       r->timers[static_cast<int>(which)] = nil;
                                       guarded("timer", [r, which] { r->core.timer_due(which); });
                                     }];
    // In the common modes, so that the timer also fires while a menu is open or a window is being
    // resized (the default mode alone waits for them to end).
    [NSRunLoop.mainRunLoop addTimer:timer forMode:NSRunLoopCommonModes];
  }
  // Every sheet on the window (a page's dialog, the shell's question, a save or print panel, and
  // one on top of another) ends as cancelled, and then every answer WebKit still waits for is given
  // as cancelled, so that each of its completion handlers is called exactly once.
  void end_sheets() {
    end_sheets_of(window);
    [ui cancel_pending];
  }
  static void end_sheets_of(NSWindow* _Nullable parent) {
    // AppKit queues a sheet that begins while another is shown: it comes up as that one ends.
    for (int round = 0; parent != nil && parent.attachedSheet != nil && round < 16; ++round) {
      NSWindow* sheet = parent.attachedSheet;
      end_sheets_of(sheet);
      [parent endSheet:sheet returnCode:NSModalResponseCancel];
      if (parent.attachedSheet == sheet) break;  // not ended now: never twice
    }
  }
  void dismiss_dialog() override { end_sheets(); }
  void hide() override {
    end_sheets();
    [window orderOut:nil];
  }
  void set_title(const std::string& title) override { window.title = ns_string(title); }
  // macOS has no activation tokens: the application activates itself.
  void present(const std::string&) override {
    [window makeKeyAndOrderFront:nil];
    if (@available(macOS 14.0, *)) {
      [NSApp activate];
    } else {
      [NSApp activateIgnoringOtherApps:YES];
    }
  }
  // -[NSWindow close] does not ask windowShouldClose: again; windowWillClose: follows.
  void destroy() override {
    end_sheets();
    [window close];
  }
  void run_script(const std::string& source) override {
    [view callAsyncJavaScript:ns_string(source)
                    arguments:nil
                      inFrame:nil
               inContentWorld:WKContentWorld.defaultClientWorld
            completionHandler:nil];
  }
  // WKWebView tells nothing of its web process answering: the core's patience bounds a page that
  // does not. Leaving it for an empty document (a client load of about:blank) runs its pagehide
  // and unload handlers; its beforeunload question has no public delegate method, so the page is
  // left without asking.
  void evaluate(const std::string& body, std::function<void(std::optional<std::string>)> done) override {
    auto held = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
    [view callAsyncJavaScript:ns_string(body)
                    arguments:nil
                      inFrame:nil
               inContentWorld:WKContentWorld.defaultClientWorld
            completionHandler:^(id _Nullable result, NSError* _Nullable error) {
              (void)error;
              std::optional<std::string> text;
              if ([result isKindOfClass:[NSString class]]) text = std_string(static_cast<NSString*>(result));
              guarded("script result", [&] { (*held)(std::move(text)); });
            }];
  }
  bool can_ask_page() override { return true; }

  // --- Comforts
  void go_back() override { [view goBack]; }
  void go_forward() override { [view goForward]; }
  void reload_from_network() override { [view reloadFromOrigin]; }
  // Up the responder chain from the web view, as the Edit menu's items go: the window answers
  // through its undo manager, which holds what the engine's editing can undo.
  void edit(editing e) override {
    [NSApp sendAction:NSSelectorFromString(e == editing::undo ? @"undo:" : @"redo:") to:nil from:view];
  }
  void set_full_screen(bool on) override {
    const bool now = (window.styleMask & NSWindowStyleMaskFullScreen) != 0;
    if (now != on) [window toggleFullScreen:nil];
  }
  void show_find_bar(bool shown) override {
    if (shown) {
      [find_bar show];
      return;
    }
    [find_bar hide];
    [window makeFirstResponder:view];
  }
  void find(const std::string& text, find_step step, std::uint64_t search) override;
  void show_find_count(const std::string& text) override { [find_bar show_count:ns_string(text)]; }
  void show_print_dialog() override;
  std::optional<std::string> application_for(const std::string& scheme) override;
  void ask(const question& q) override;
  void download(const std::string& url) override;
  void show_download(std::uint64_t id, const std::optional<download_notice>& notice) override {
    if (!notice) {
      [download_list remove:id];
      return;
    }
    [download_list show:id
                   text:ns_string(notice->text)
                running:notice->now == download_notice::state::running ? YES : NO
               fraction:notice->fraction.value_or(-1)
                 failed:notice->now == download_notice::state::failed ? YES : NO
                 folder:notice->offers_folder ? YES : NO];
  }

  // Runs `fn` with the record, later, if the window has not gone by then (blocks that WebKit and
  // AppKit call back after a while hold this instead of the record).
  [[nodiscard]] std::function<void(const std::function<void(window_record&)>&)> later() {
    std::weak_ptr<int> alive = life;
    window_record* r = this;
    return [alive, r](const std::function<void(window_record&)>& fn) {
      if (!alive.expired()) fn(*r);
    };
  }

  app_state* state;
  NSWindow* window = nil;
  webshell_web_view* view = nil;
  webshell_window_delegate* window_delegate = nil;
  webshell_navigation_tracker* tracker = nil;
  webshell_ui_delegate* ui = nil;
  webshell_message_handler* handler = nil;
  webshell_message_handler* notifications = nil;  // the window's own document's Notification object
  webshell_message_handler* badge = nil;          // its navigator.setAppBadge (js/badge.js)
  webshell_message_handler* permissions = nil;    // navigator.permissions.query of its documents
  webshell_signal_handler* print_handler = nil;
  webshell_menu_target_handler* menu_targets = [[webshell_menu_target_handler alloc] init];
  webshell_find_bar* find_bar = nil;
  webshell_download_list* download_list = nil;
  std::shared_ptr<int> life = std::make_shared<int>(0);  // gone with the record (see later())
  NSTimer* timers[2] = {nil, nil};                       // by window_timer
  window_core core;  // last: it registers itself with the application as soon as it exists
};

}  // namespace

struct backend_data {
  webshell_app_delegate* delegate = nil;
  id<WKURLSchemeHandler> assets = nil;  // shared by every web view
  id input_monitor = nil;
  const std::function<void()>* on_ready = nullptr;
  std::vector<std::unique_ptr<window_record>> windows;
  // Started by the first failed load (see backend_watch_network). `network_seen`: the monitor has
  // reported the network as it was when it started.
  nw_path_monitor_t network_monitor = nil;
  bool network_seen = false;
  // The delegate of every download (a webshell_download_saver on macOS 11.3 and later).
  id download_saver = nil;
};

namespace {

// ------------------------------------------------------------------------------------------------
// Asset origin: webshell://localhost/<path>, served from the compiled-in table.

void fail_task(id<WKURLSchemeTask> task) {
  [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                             code:NSURLErrorFileDoesNotExist
                                         userInfo:nil]];
}

void serve_asset(const app_state& state, id<WKURLSchemeTask> task) {
  NSURL* requested = task.request.URL;
  if (requested == nil) return fail_task(task);
  const auto raw = std_string(requested.absoluteString);
  auto asset = serve_asset_request(state, raw ? *raw : std::string());
  if (!asset) return fail_task(task);

  NSString* media_type = ns_string(asset->media_type);
  NSHTTPURLResponse* response = [[NSHTTPURLResponse alloc] initWithURL:requested
                                                            statusCode:200
                                                           HTTPVersion:@"HTTP/1.1"
                                                          headerFields:@{@"Content-Type" : media_type}];
  if (response == nil) return fail_task(task);
  // NSData copies the decompressed bytes; nothing is cached between requests.
  [task didReceiveResponse:response];
  [task didReceiveData:[NSData dataWithBytes:asset->body.data() length:asset->body.size()]];
  [task didFinish];
}

}  // namespace
}  // namespace webshell::detail

#ifdef WEBSHELL_DEVELOPER_TOOLS
// Developer tools (development builds only): console messages on standard error. WKWebView has no
// console API of its own; js/console.js, added to every frame, posts each message here. This
// handler only writes lines: it answers nothing and reaches nothing of the bridge.
@interface webshell_console_handler : NSObject <WKScriptMessageHandler>
@end

@implementation webshell_console_handler

// One line per console message (see console_line).
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message {
  (void)userContentController;
  id body = message.body;
  if (![body isKindOfClass:[NSString class]]) return;
  const auto text = webshell::detail::std_string(static_cast<NSString*>(body));
  if (!text) return;
  const std::string line = webshell::detail::console_line(*text);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

@end
#endif

// WebKit asks the handler of a web view's configuration for every webshell: request.
@interface webshell_asset_handler : NSObject <WKURLSchemeHandler>
- (instancetype)initWithState:(const webshell::detail::app_state*)state NS_DESIGNATED_INITIALIZER;
- (instancetype)init NS_UNAVAILABLE;
@end

@implementation webshell_asset_handler {
  const webshell::detail::app_state* _state;
}

- (instancetype)initWithState:(const webshell::detail::app_state*)state {
  self = [super init];
  if (self) _state = state;
  return self;
}

- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {
  (void)webView;
  // No exception may cross into WebKit: a request that fails inside answers as a missing file.
  if (!webshell::detail::guarded("asset origin", [&] {
        webshell::detail::serve_asset(*_state, urlSchemeTask);
        return true;
      })) {
    webshell::detail::fail_task(urlSchemeTask);
  }
}

// Every task is answered within startURLSchemeTask:, so none is left to stop.
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {
  (void)webView;
  (void)urlSchemeTask;
}

@end

namespace webshell::detail {
namespace {

// The pages still shown are left, as a window that closes leaves its page: each is navigated to an
// empty document, which runs its pagehide and unload handlers, and every dialog it opens on the way
// is answered at once. Returns once every page has been left, or after k_leave_time.
void leave_pages(app_state& state) {
  const auto left = [](const window_record& w) {
    // The error page and a crashed page have nothing to run.
    const std::string& shown = w.core.site().committed_url;
    return shown.empty() || shown == "about:blank";
  };
  bool waiting = false;
  for (const auto& w : state.backend->windows) {
    w->ui.may_show = ^BOOL(NSInteger kind) {
      (void)kind;
      return NO;
    };
    w->end_sheets();
    if (left(*w)) continue;
    waiting = true;
    guarded("leave page", [&] { w->core.leave_page(); });
  }
  const auto deadline = std::chrono::steady_clock::now() + k_leave_time;
  while (waiting && std::chrono::steady_clock::now() < deadline) {
    [NSRunLoop.currentRunLoop runMode:NSDefaultRunLoopMode
                           beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.02]];
    waiting = !std::ranges::all_of(state.backend->windows, [&](const auto& w) { return left(*w); });
  }
  for (const auto& w : state.backend->windows) w->end_sheets();
}

// AppKit is about to exit() on a termination request from outside (the Dock's Quit, logging out):
// the pages are left, then the run ends here as the builder ends it after the loop, so that no
// static destructor runs under the async run time's threads.
[[noreturn]] void end_terminated_run(app_state& state) {
  guarded("downloads", [&] { app_downloads_cancel_all(state); });
  guarded("leave pages", [&] { leave_pages(state); });
  if (state.on_event) {
    run_event ev(run_event_kind::exit, state.exit_code);
    guarded("exit", [&] { state.on_event(*state.handle, ev); });
  }
  std::fflush(nullptr);
  ::_exit(state.exit_code);
}

load_failure classify(NSError* error) {
  if (![error.domain isEqualToString:NSURLErrorDomain]) return load_failure::other;
  switch (error.code) {
    case NSURLErrorCannotConnectToHost:
    case NSURLErrorTimedOut:
      return load_failure::cannot_connect;
    case NSURLErrorCannotFindHost:
    case NSURLErrorDNSLookupFailed:
      return load_failure::name_not_found;
    case NSURLErrorNotConnectedToInternet:
    case NSURLErrorNetworkConnectionLost:
      return load_failure::offline;
    case NSURLErrorSecureConnectionFailed:
    case NSURLErrorServerCertificateHasBadDate:
    case NSURLErrorServerCertificateUntrusted:
    case NSURLErrorServerCertificateHasUnknownRoot:
    case NSURLErrorServerCertificateNotYetValid:
      return load_failure::certificate;
    default:
      return load_failure::other;
  }
}

// ------------------------------------------------------------------------------------------------
// A window's events, reported to its core.

// A message as WebKit hands it over (a dictionary of strings from the global script interface, or
// anything else a page posted); its parts are converted when the core asks for them.
class ns_message final : public posted_message {
 public:
  explicit ns_message(id _Nullable body) : m_fields([body isKindOfClass:[NSDictionary class]] ? body : nil) {}

  std::optional<std::string> text(std::string_view name, std::size_t max_units) override {
    NSString* value = member(name);
    if (value == nil || value.length > max_units) return std::nullopt;
    return std_string(value);
  }
  std::optional<std::size_t> length(std::string_view name) override {
    NSString* value = member(name);
    if (value == nil) return std::nullopt;
    return static_cast<std::size_t>(value.length);
  }

 private:
  NSString* _Nullable member(std::string_view name) {
    id value = [m_fields objectForKey:ns_string(name)];
    return [value isKindOfClass:[NSString class]] ? static_cast<NSString*>(value) : nil;
  }
  NSDictionary* _Nullable m_fields;
};

WKWebView* open_popup(window_record& opener, WKWebViewConfiguration* configuration);

// The system's notification centre, which only an application bundle has: outside one (a bare
// executable, the test build) +[UNUserNotificationCenter currentNotificationCenter] ends the
// process, so it is never asked for there and the pages' notifications are refused.
UNUserNotificationCenter* _Nullable notification_centre() {
  if (NSBundle.mainBundle.bundleIdentifier == nil) return nil;
  return [UNUserNotificationCenter currentNotificationCenter];
}

// ------------------------------------------------------------------------------------------------
// The comforts: the window's commands, full screen, the find bar, the page's window.print(), the
// context menu's downloads and the download notices.

// The window commands by their menu items' tags (webshell_command_*), in the same order.
constexpr window_command k_tagged_commands[] = {
    window_command::back,
    window_command::forward,
    window_command::reload,
    window_command::reload_from_network,
    window_command::toggle_full_screen,
    window_command::find,
    window_command::find_next,
    window_command::find_previous,
    window_command::print,
    window_command::undo,
    window_command::redo,
    window_command::close_window,
    window_command::quit,
};
static_assert(std::size(k_tagged_commands) == webshell_command_quit);

std::optional<window_command> command_of_tag(NSInteger tag) {
  if (tag < webshell_command_back || tag > webshell_command_quit) return std::nullopt;
  return k_tagged_commands[tag - webshell_command_back];
}

// The shell's command for a key equivalent, from the core's table.
std::optional<window_command> command_of_key(NSEvent* event) {
  const auto typed = std_string(event.charactersIgnoringModifiers.lowercaseString);
  if (!typed || typed->empty()) return std::nullopt;
  const NSEventModifierFlags flags = event.modifierFlags;
  unsigned modifiers = 0;
  if ((flags & NSEventModifierFlagCommand) != 0) modifiers |= key_command;
  if ((flags & NSEventModifierFlagShift) != 0) modifiers |= key_shift;
  if ((flags & NSEventModifierFlagControl) != 0) modifiers |= key_ctrl;
  if ((flags & NSEventModifierFlagOption) != 0) modifiers |= key_alt;
  return command_for_key(key_platform::mac, key_chord{*typed, modifiers});
}

// Every item of `menu` (and of its submenus) that names a window command shows that command's key
// from the core's table.
void apply_menu_keys(NSMenu* menu) {
  for (NSMenuItem* item in menu.itemArray) {
    if (item.submenu != nil) apply_menu_keys(item.submenu);
    const auto c = command_of_tag(item.tag);
    if (!c) continue;
    const auto chord = menu_key(key_platform::mac, *c);
    if (!chord) continue;
    NSEventModifierFlags mask = 0;
    if ((chord->modifiers & key_command) != 0) mask |= NSEventModifierFlagCommand;
    if ((chord->modifiers & key_shift) != 0) mask |= NSEventModifierFlagShift;
    if ((chord->modifiers & key_ctrl) != 0) mask |= NSEventModifierFlagControl;
    if ((chord->modifiers & key_alt) != 0) mask |= NSEventModifierFlagOption;
    item.keyEquivalent = ns_string(chord->key);
    item.keyEquivalentModifierMask = mask;
  }
}

void connect_comforts(window_record& rec) {
  window_record* r = &rec;
  rec.view.on_command = ^(NSInteger command) {
    const auto c = command_of_tag(command);
    if (c) guarded("command", [&] { r->core.command(*c); });
  };
  rec.view.on_key = ^BOOL(NSEvent* event, BOOL left_by_page) {
    const auto c = command_of_key(event);
    if (!c) return NO;
    if (left_by_page) {
      guarded("key", [&] { r->core.key_left_by_page(*c); });
      return YES;
    }
    return guarded("key", [&] { return r->core.key_before_page(*c); }) ? YES : NO;
  };
  rec.window_delegate.on_full_screen = ^(BOOL on) {
    guarded("full screen", [&] { r->core.full_screen_changed(on == YES); });
  };
  rec.find_bar.on_text = ^(NSString* text) {
    const std::string typed = std_string(text).value_or("");
    guarded("find", [&] { r->core.find_text_changed(typed); });
  };
  rec.find_bar.on_step = ^(BOOL previous) {
    guarded("find", [&] { r->core.find_step_requested(previous ? find_step::previous : find_step::next); });
  };
  rec.find_bar.on_close = ^{
    guarded("find", [&] { r->core.find_closed(); });
  };
  rec.download_list.on_folder = ^(uint64_t download) {
    guarded("download", [&] { r->core.download_folder_requested(download); });
  };
  rec.download_list.on_dismiss = ^(uint64_t download) {
    guarded("download", [&] { r->core.download_dismissed(download); });
  };
  rec.print_handler.on_message = ^(BOOL main_frame) {
    if (main_frame) guarded("print", [&] { r->core.page_print_requested(); });
  };
  // What the user right-clicked comes from the shell's own script world of the frame (see
  // menu_target_script), before the menu opens.
  rec.menu_targets.on_target = ^(NSString* link, NSString* image, NSString* media) {
    menu_target target{std_string(link).value_or(""), std_string(image).value_or(""),
                       std_string(media).value_or("")};
    guarded("context menu", [&] { r->core.context_menu_target(std::move(target)); });
  };
  rec.view.on_menu_open = ^{
    guarded("context menu", [&] { r->core.context_menu_opened(); });
  };
  rec.view.on_menu_save = ^(NSInteger what) {
    const menu_item item = what == webshell_save_link    ? menu_item::link
                           : what == webshell_save_image ? menu_item::image
                                                         : menu_item::media;
    guarded("save", [&] { r->core.context_menu_save(item); });
  };
  rec.view.allowsBackForwardNavigationGestures = YES;
}

void window_record::find(const std::string& text, find_step step, std::uint64_t search) {
  if (text.empty()) return;
  NSString* needle = ns_string(text);
  WKFindConfiguration* configuration = [[WKFindConfiguration alloc] init];
  configuration.caseSensitive = NO;
  configuration.wraps = YES;
  configuration.backwards = step == find_step::previous ? YES : NO;
  const bool count = step == find_step::first;
  auto after = later();
  // Only while it is the core's search now: a later text or the bar closing ends it.
  const auto current = [after, search](const std::function<void(window_record&)>& fn) {
    after([&](window_record& w) {
      if (w.core.find_search_current(search)) fn(w);
    });
  };
  void (^look)(void) = ^{
    current([&](window_record& w) {
      [w.view findString:needle
          withConfiguration:configuration
          completionHandler:^(WKFindResult* result) {
            if (!count) return;
            if (!result.matchFound) {
              current(
                  [search](window_record& x) { guarded("find", [&] { x.core.find_counted(search, 0); }); });
              return;
            }
            current([&](window_record& x) {
              [x.view callAsyncJavaScript:ns_string(find_count_script())
                                arguments:@{@"text" : needle}
                                  inFrame:nil
                           inContentWorld:WKContentWorld.defaultClientWorld
                        completionHandler:^(id _Nullable counted, NSError* _Nullable error) {
                          (void)error;
                          const NSInteger n =
                              [counted isKindOfClass:[NSNumber class]] ? [counted integerValue] : 0;
                          current([n, search](window_record& y) {
                            guarded("find", [&] {
                              y.core.find_counted(search, static_cast<unsigned>(std::max<NSInteger>(n, 1)));
                            });
                          });
                        }];
            });
          }];
    });
  };
  if (!count) {
    look();
    return;
  }
  // A new text is looked for from the start of the match shown now, not after it.
  [view callAsyncJavaScript:ns_string(find_start_script())
                  arguments:nil
                    inFrame:nil
             inContentWorld:WKContentWorld.defaultClientWorld
          completionHandler:^(id _Nullable result, NSError* _Nullable error) {
            (void)result;
            (void)error;
            look();
          }];
}

void window_record::show_print_dialog() {
  NSString* title = ns_string(print_file_name(std_string(view.title).value_or("")));
  auto after = later();
  webshell_print(view, title, ^{
    after([](window_record& w) { guarded("print", [&] { w.core.print_dialog_closed(); }); });
  });
}

std::optional<std::string> window_record::application_for(const std::string& scheme) {
  NSURL* probe = [NSURL URLWithString:ns_string(scheme + ":")];
  NSURL* application = probe != nil ? [NSWorkspace.sharedWorkspace URLForApplicationToOpenURL:probe] : nil;
  NSString* path = application != nil ? application.path : nil;
  if (path == nil) return std::nullopt;
  return std_string([NSFileManager.defaultManager displayNameAtPath:path]);
}

// The shell's own question as a sheet of the window (a sheet, not a modal loop: closing the window
// ends it, which answers nothing); its first button is the default. Without a window it is answered
// at once, dismissed, through the same road as an answer.
void window_record::ask(const question& q) {
  app_state* s = state;
  const std::uint64_t id = q.id;
  if (window == nil) {
    app_question_answered(*s, id, question_answer::dismissed);
    return;
  }
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = ns_string(q.text);
  if (!q.detail.empty()) alert.informativeText = ns_string(q.detail);
  auto meanings = std::make_shared<std::vector<question_answer>>();
  for (const auto& b : q.buttons) {
    std::string label = b.label;
    std::erase(label, '_');  // the mnemonics of the toolkits that have them
    [alert addButtonWithTitle:ns_string(label)];
    meanings->push_back(b.means);
  }
  [alert beginSheetModalForWindow:window
                completionHandler:^(NSModalResponse response) {
                  const auto index = static_cast<std::size_t>(response - NSAlertFirstButtonReturn);
                  const question_answer answer =
                      response >= NSAlertFirstButtonReturn && index < meanings->size()
                          ? (*meanings)[index]
                          : question_answer::dismissed;
                  guarded("question", [&] { app_question_answered(*s, id, answer); });
                }];
}

// The shell's own download of `url` (the context menu's): WebKit starts it without a navigation;
// the tracker numbers it as the user's, and the application's saver asks where it goes.
void window_record::download(const std::string& url) {
  NSURL* address = [NSURL URLWithString:ns_string(url)];
  if (address == nil) return;
  if (@available(macOS 11.3, *)) {
    webshell_download_saver* saver = state->backend->download_saver;
    if (saver == nil) return;
    auto after = later();
    app_state* s = state;
    [view startDownloadUsingRequest:[NSURLRequest requestWithURL:address]
                  completionHandler:^(WKDownload* started) {
                    window_core* owner = nullptr;
                    after([&](window_record& w) { owner = &w.core; });
                    download_request request;
                    request.url = url;
                    request.shell_menu = true;
                    const std::uint64_t id = guarded(
                        "download", [&] { return app_download_started(*s, owner, request.url, &request); });
                    [saver adopt:started number:id];
                  }];
  } else {
    say("downloads need macOS 11.3; " + loggable_address(url) + " is not saved");
  }
}

void connect_events(window_record& rec) {
  window_record* r = &rec;
  rec.tracker.decide_navigation = ^BOOL(NSURL* _Nullable target, BOOL activated, BOOL main_frame) {
    const std::string url = url_text(target);
    // Should the decision fail, the navigation is refused.
    return guarded("navigation",
                   [&] {
                     return r->core.navigation_requested({url, activated == YES, main_frame == YES});
                   })
               ? YES
               : NO;
  };
  rec.tracker.decide_download =
      ^BOOL(NSURL* _Nullable url, NSInteger main_frame, NSInteger gesture, NSString* _Nullable initiator) {
        download_request d;
        d.url = url_text(url);
        d.main_frame = main_frame == 1;
        if (gesture >= 0) d.user_gesture = gesture == 1;
        if (initiator != nil) d.initiator_origin = std_string(initiator).value_or("null");
        return guarded("download", [&] { return r->core.download_requested(d); }) ? YES : NO;
      };
  rec.tracker.becomes_download = ^BOOL(BOOL shows_type, NSString* _Nullable disposition) {
    const std::string text = std_string(disposition).value_or("");
    return guarded("response", [&] { return becomes_download(shows_type == YES, text); }) ? YES : NO;
  };
  rec.tracker.on_response = ^(NSURL* _Nullable url, BOOL main_frame) {
    guarded("response", [&] { r->core.response_received(url_text(url), main_frame == YES); });
  };
  rec.tracker.on_started = ^{
    guarded("load", [&] { r->core.load_started(); });
  };
  rec.tracker.on_committed = ^(NSURL* _Nullable url, BOOL error_page) {
    guarded("load", [&] { r->core.committed(url_text(url), error_page == YES); });
  };
  rec.tracker.on_finished = ^{
    guarded("load", [&] { r->core.load_finished(); });
  };
  rec.tracker.on_failed = ^(NSError* error, NSURL* _Nullable address) {
    guarded("failed load", [&] { r->core.load_failed(classify(error), url_text(address)); });
  };
  rec.tracker.on_process_ended = ^{
    guarded("web process ended", [&] { r->core.web_process_ended(); });
  };
  rec.tracker.on_address_changed = ^(NSURL* _Nullable url) {
    guarded("address change", [&] { r->core.address_changed(url_text(url)); });
  };
  rec.view.on_reload = ^{
    guarded("reload", [&] { r->core.reload_requested(); });
  };
  rec.ui.may_show = ^BOOL(NSInteger kind) {
    const dialog_kind k = kind == 1   ? dialog_kind::confirm
                          : kind == 2 ? dialog_kind::prompt
                                      : dialog_kind::alert;
    return guarded("dialog", [&] { return r->core.dialog_requested(k); }) ? YES : NO;
  };
  // The core decides whether WebKit's word on the gesture counts as the user's.
  rec.ui.open_new_window =
      ^WKWebView* _Nullable(NSURL* _Nullable target, BOOL gesture, BOOL scripted, BOOL sized,
                            NSString* _Nullable source_origin, WKWebViewConfiguration* configuration) {
    const std::string address = url_text(target);
    new_window_request request;
    request.target = address;
    request.user_gesture = gesture == YES;
    request.scripted = scripted == YES;
    request.sized = sized == YES;
    if (source_origin != nil) request.source_origin = std_string(source_origin).value_or("");
    return guarded("new window", [&]() -> WKWebView* {
      if (r->core.new_window_requested(request) != new_window_verdict::popup) return nil;
      return open_popup(*r, configuration);
    });
  };
  rec.ui.ask_media = ^(NSString* origin, BOOL camera, BOOL microphone, void (^decide)(BOOL)) {
    permission_request asked;
    if (camera == YES) asked.what.push_back(capability::camera);
    if (microphone == YES) asked.what.push_back(capability::microphone);
    asked.origin = std_string(origin).value_or("null");
    // Should the decision fail, the request is refused.
    auto decided = std::make_shared<bool>(false);
    auto once = [decide, decided](bool allowed) {
      if (!std::exchange(*decided, true)) decide(allowed ? YES : NO);
    };
    if (!guarded("permission", [&] {
          r->core.ask_permission(asked, once);
          return true;
        })) {
      once(false);
    }
  };
  rec.ui.on_page_closed = ^{
    guarded("page closed", [&] { r->core.page_closed(); });
  };
  rec.handler.on_message =
      ^(BOOL main_frame, NSString* _Nullable frame_origin, id _Nullable body, webshell_reply_block reply) {
        // The reply handler must be called exactly once, whichever of the answer and a failure comes.
        auto once = std::make_shared<bool>(false);
        message_reply answer;
        answer.deliver = [once, reply](std::string envelope) {
          if (std::exchange(*once, true)) return;
          reply(ns_string(envelope), nil);
        };
        answer.drop = [once, reply] {
          if (std::exchange(*once, true)) return;
          reply(nil, nil);
        };
        message_sender sender;
        sender.main_frame = main_frame == YES;
        sender.origin = frame_origin != nil ? std_string(frame_origin).value_or("") : std::string();
        ns_message message(body);
        const bool handled = guarded("bridge call", [&] {
          r->core.message_received(message, answer, sender);
          return true;
        });
        // The page still gets an answer when handling failed.
        if (!handled && !std::exchange(*once, true)) reply(nil, @"the call failed in the shell");
      };
  // navigator.permissions.query about the camera and the microphone, judged by the asking frame.
  rec.permissions.on_message = ^(BOOL main_frame, NSString* _Nullable frame_origin, id _Nullable body,
                                 webshell_reply_block reply) {
    (void)main_frame;
    NSDictionary* message = [body isKindOfClass:[NSDictionary class]] ? body : nil;
    id value = [message objectForKey:@"name"];
    // The names the core knows (js/permissions.js asks about the camera and the microphone only).
    const std::string name =
        [value isKindOfClass:[NSString class]] ? std_string(static_cast<NSString*>(value)).value_or("") : "";
    const std::string origin = frame_origin != nil ? std_string(frame_origin).value_or("") : std::string();
    // Should the answer fail, or the frame's origin not be known, the page reads "denied".
    const permission_state state =
        !origin.empty()
            ? guarded("permission", [&] { return std::optional(r->core.permission_query(name, origin)); })
                  .value_or(permission_state::denied)
            : permission_state::denied;
    reply(state == permission_state::granted  ? @"granted"
          : state == permission_state::denied ? @"denied"
                                              : @"prompt",
          nil);
  };
  // The shell's Notification object (js/notifications.js): the core reads and answers its messages.
  rec.notifications.on_message =
      ^(BOOL main_frame, NSString* _Nullable frame_origin, id _Nullable body, webshell_reply_block reply) {
        auto once = std::make_shared<bool>(false);
        auto answer = [once, reply](notification_answer a) {
          if (std::exchange(*once, true)) return;
          if (const auto* text = std::get_if<std::string>(&a)) {
            reply(ns_string(*text), nil);
          } else if (const auto* shown = std::get_if<bool>(&a)) {
            reply(*shown ? @YES : @NO, nil);
          } else {
            reply(nil, nil);
          }
        };
        message_sender sender;
        sender.main_frame = main_frame == YES;
        sender.origin = frame_origin != nil ? std_string(frame_origin).value_or("") : std::string();
        ns_message message(body);
        // Should handling fail, the page's promise is rejected.
        const bool handled = guarded("notification", [&] {
          r->core.notification_message(message, sender, answer);
          return true;
        });
        if (!handled && !std::exchange(*once, true)) reply(nil, @"the notification failed in the shell");
      };
  // navigator.setAppBadge and clearAppBadge (js/badge.js): the core decides; nothing is answered.
  rec.badge.on_message =
      ^(BOOL main_frame, NSString* _Nullable frame_origin, id _Nullable body, webshell_reply_block reply) {
        (void)frame_origin;
        ns_message message(body);
        guarded("badge", [&] { r->core.badge_message(message, main_frame == YES); });
        reply(nil, nil);
      };
  rec.window_delegate.on_close_request = ^{
    guarded("close", [&] { r->core.close_requested(); });
  };
  connect_comforts(rec);
}

// The window is closing: cut every line through which it could still reach the record, then drop
// the record on the next turn of the loop (the delegate that called us must outlive its call).
void close_window(app_state& state, window_record* rec) {
  rec->end_sheets();
  rec->handler.on_message = nil;
  rec->print_handler.on_message = nil;
  rec->notifications.on_message = nil;
  rec->badge.on_message = nil;
  rec->permissions.on_message = nil;
  webshell_detach_channel(rec->view, ns_string(k_channel));
  webshell_detach_channel(rec->view, ns_string(k_notifications_channel));
  webshell_detach_channel(rec->view, ns_string(k_badge_channel));
  webshell_detach_channel(rec->view, ns_string(k_permissions_channel));
  webshell_detach_channel(rec->view, ns_string(k_print_channel));
#ifdef WEBSHELL_DEVELOPER_TOOLS
  webshell_detach_channel(rec->view, ns_string(k_console_channel));
#endif
  rec->set_timer(window_timer::retry, {});
  rec->set_timer(window_timer::close, {});
  [rec->tracker stop_observing];
  rec->view.navigationDelegate = nil;
  rec->view.UIDelegate = nil;
  rec->view.on_reload = nil;
  rec->view.on_command = nil;
  rec->view.on_menu_open = nil;
  rec->view.on_menu_save = nil;
  rec->menu_targets.on_target = nil;
  [rec->view.configuration.userContentController
      removeScriptMessageHandlerForName:ns_string(k_menu_channel)
                           contentWorld:WKContentWorld.defaultClientWorld];
  rec->find_bar.on_text = nil;
  rec->find_bar.on_step = nil;
  rec->find_bar.on_close = nil;
  rec->download_list.on_folder = nil;
  rec->download_list.on_dismiss = nil;
  rec->window.delegate = nil;
  app_state* s = &state;
  post_to_main([s, rec] {
    auto& ws = s->backend->windows;
    const auto it = std::ranges::find_if(ws, [rec](const auto& w) { return w.get() == rec; });
    if (it == ws.end()) return;
    std::unique_ptr<window_record> gone = std::move(*it);
    ws.erase(it);
    gone->core.closed();
  });
}

// One of the scripts the core lists (window_scripts), at document start in its frames and world.
WKUserScript* user_script(const window_script& s) {
  return [[WKUserScript alloc]
        initWithSource:ns_string(s.source)
         injectionTime:WKUserScriptInjectionTimeAtDocumentStart
      forMainFrameOnly:s.all_frames ? NO : YES
        inContentWorld:s.shell_world ? WKContentWorld.defaultClientWorld : WKContentWorld.pageWorld];
}

#ifdef WEBSHELL_DEVELOPER_TOOLS
// The web inspector (Safari's Develop menu; on macOS 13.3 and later, where web views are not
// inspectable unless they say so) and console messages on standard error.
void enable_developer_tools(WKWebView* view, WKWebViewConfiguration* configuration) {
  if (@available(macOS 13.3, *)) view.inspectable = YES;
  // The console forwarder itself is one of the window's scripts (see window_scripts).
  WKUserContentController* content = configuration.userContentController;
  [content addScriptMessageHandler:[[webshell_console_handler alloc] init] name:ns_string(k_console_channel)];
}
#endif

// The application's download saver: what WebKit tells of downloads goes to the core's tracker.
webshell_download_saver* make_download_saver(app_state& state) API_AVAILABLE(macos(11.3)) {
  webshell_download_saver* saver = [[webshell_download_saver alloc] init];
  app_state* s = &state;
  saver.started = ^uint64_t(WKWebView* _Nullable view, NSURL* _Nullable url) {
    window_core* core = nullptr;
    for (const auto& w : s->backend->windows) {
      if (view != nil && w->view == view) core = &w->core;
    }
    const std::string address = url_text(url);
    return guarded("download", [&] { return app_download_started(*s, core, address, nullptr); });
  };
  saver.destination_asked = ^(uint64_t download, NSString* suggested) {
    const std::string name = std_string(suggested).value_or("");
    guarded("download", [&] { app_download_destination_asked(*s, download, name); });
  };
  saver.answered = ^(uint64_t download, NSString* _Nullable path, BOOL replace) {
    const std::optional<std::string> chosen = std_string(path);
    guarded("download", [&] { app_save_dialog_answered(*s, download, chosen, replace == YES); });
  };
  saver.progress = ^(uint64_t download, int64_t received, int64_t total) {
    guarded("download", [&] {
      app_download_progress(*s, download, static_cast<std::uint64_t>(std::max<int64_t>(received, 0)),
                            static_cast<std::uint64_t>(std::max<int64_t>(total, 0)));
    });
  };
  saver.failed = ^(uint64_t download, NSString* _Nullable why) {
    const std::string reason = why != nil ? std_string(why).value_or("the download failed") : std::string();
    guarded("download", [&] { app_download_failed(*s, download, reason); });
  };
  saver.finished = ^(uint64_t download) {
    guarded("download", [&] { app_download_finished(*s, download); });
  };
  return saver;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// The backend interface.

void post_to_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  dispatch_async_f(dispatch_get_main_queue(), boxed, [](void* data) {
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(data));
    guarded("main-thread work", *owned);
  });
}

support::result<void> backend_build(app_state& state) {
  if (![NSThread isMainThread]) return support::fail("the event loop must run on the main thread");
  @autoreleasepool {
    [NSApplication sharedApplication];
    // A regular application with a Dock icon and a menu bar, also when started outside a bundle.
    [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];

    auto* b = new backend_data();  // lives until the process ends
    state.backend = b;
    app_state* s = &state;
    // Spelling is checked as the user types in text fields, in the languages the system's spell
    // checker finds, unless the user turned it off (Edit > Check Spelling While Typing); WebKit
    // reads the setting from the user defaults.
    [NSUserDefaults.standardUserDefaults registerDefaults:@{@"WebContinuousSpellCheckingEnabled" : @YES}];
    b->delegate = [[webshell_app_delegate alloc] init];
    b->delegate.on_ready = ^{
      if (s->backend->on_ready) guarded("ready", *s->backend->on_ready);
    };
    b->delegate.on_quit = ^{
      guarded("quit", [s] { app_quit_requested(*s); });
    };
    b->delegate.on_forget_permissions = ^{
      guarded("permissions", [s] { app_forget_answers(*s); });
    };
    b->delegate.on_terminate = ^{
      end_terminated_run(*s);
    };
    // A click on the Dock icon of the running application: the system starts no second copy of a
    // bundled application, it asks this one, which shows its window.
    b->delegate.on_reopen = ^{
      guarded("reopen", [s] { app_activated(*s, {}); });
    };
    // A click on one of the shell's notifications brings its window forward and tells the page.
    b->delegate.on_notification_clicked = ^(NSDictionary* user_info) {
      id identifier = [user_info objectForKey:@"identifier"];
      if (![identifier isKindOfClass:[NSString class]]) return;
      const std::string shown = std_string(static_cast<NSString*>(identifier)).value_or("");
      guarded("notification", [&] { app_notification_clicked(*s, shown); });
    };
    NSApp.delegate = b->delegate;
    if (UNUserNotificationCenter* centre = notification_centre()) {
      centre.delegate = b->delegate;
    } else {
      say("not started from an application bundle: pages' notifications are refused");
    }
    b->assets = [[webshell_asset_handler alloc] initWithState:s];
    if (@available(macOS 11.3, *)) b->download_saver = make_download_saver(state);
    // WKDownload creates its destination itself and refuses one that exists.
    state.downloads.engine_creates_file = true;
    state.downloads.downloads_folder = std_string(webshell_downloads_folder()).value_or("");
    // The user's answers, in the application's own folder of Application Support (the container's
    // inside a sandbox): see answers_file.
    state.data_home = std_string(webshell_application_support_folder()).value_or("");
    state.downloads.home_folder =
        std_string(NSFileManager.defaultManager.homeDirectoryForCurrentUser.path).value_or("/");
    b->input_monitor = webshell_watch_input(^{
      app_user_input(*s);
    });
    NSApp.mainMenu = webshell_default_menu(ns_string(state.ctx.data->app.product_name), b->delegate);
    apply_menu_keys(NSApp.mainMenu);
  }
  return {};
}

void backend_run(app_state& state, const std::function<void()>& on_ready) {
  state.backend->on_ready = &on_ready;
  // Returns after backend_end_loop stopped it; applicationDidFinishLaunching: reports it ready.
  [NSApp run];
}

// The downloads still running are cancelled, so that their hidden files go, and the pages still
// shown (after a termination signal, say) are left; WebKit's processes end with the application's
// own (they watch it).
void backend_finish(app_state& state) {
  app_downloads_cancel_all(state);
  leave_pages(state);
}

// WebKit holds no answers of its own here: pages ask the core each time.
void backend_answers_forgotten(app_state&) {}

// Notifications: the system's notification centre, where the application has one.
void backend_authorize_notifications(app_state&, std::function<void(bool)> done) {
  UNUserNotificationCenter* centre = notification_centre();
  if (centre == nil) return done(false);
  auto held = std::make_shared<std::function<void(bool)>>(std::move(done));
  [centre requestAuthorizationWithOptions:UNAuthorizationOptionAlert | UNAuthorizationOptionSound
                        completionHandler:^(BOOL granted, NSError* _Nullable error) {
                          (void)error;
                          dispatch_async(dispatch_get_main_queue(), ^{
                            guarded("notification", [&] { (*held)(granted == YES); });
                          });
                        }];
}

void backend_show_notification(app_state&, const std::string& identifier, const std::string& title,
                               const std::string& body, std::function<void(bool)> done) {
  UNUserNotificationCenter* centre = notification_centre();
  if (centre == nil) return done(false);
  UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
  content.title = ns_string(title);
  content.body = ns_string(body);
  content.userInfo = @{@"identifier" : ns_string(identifier)};
  auto held = std::make_shared<std::function<void(bool)>>(std::move(done));
  [centre addNotificationRequest:[UNNotificationRequest requestWithIdentifier:ns_string(identifier)
                                                                      content:content
                                                                      trigger:nil]
           withCompletionHandler:^(NSError* _Nullable error) {
             dispatch_async(dispatch_get_main_queue(), ^{
               guarded("notification", [&] { (*held)(error == nil); });
             });
           }];
}

void backend_remove_notification(app_state&, const std::string& identifier) {
  if (UNUserNotificationCenter* centre = notification_centre())
    [centre removeDeliveredNotificationsWithIdentifiers:@[ ns_string(identifier) ]];
}

// Downloads: the saver carries out what the tracker asks.
void backend_show_save_dialog(app_state& state, std::uint64_t id, window_core& parent,
                              const std::string& folder, const std::string& name) {
  NSWindow* window = static_cast<window_record&>(parent.port()).window;
  if (@available(macOS 11.3, *)) {
    webshell_download_saver* saver = state.backend->download_saver;
    if (saver != nil && window != nil) {
      [saver ask:id in:window folder:ns_string(folder) name:ns_string(name)];
      return;
    }
  }
  app_save_dialog_answered(state, id, std::nullopt, false);
}

void backend_close_save_dialog(app_state& state, std::uint64_t id) {
  if (@available(macOS 11.3, *)) {
    webshell_download_saver* saver = state.backend->download_saver;
    [saver close_panel:id];
  }
}

void backend_set_download_destination(app_state& state, std::uint64_t id, const std::string& path) {
  if (@available(macOS 11.3, *)) {
    webshell_download_saver* saver = state.backend->download_saver;
    [saver write:id to:ns_string(path)];
  }
}

void backend_cancel_download(app_state& state, std::uint64_t id) {
  if (@available(macOS 11.3, *)) {
    webshell_download_saver* saver = state.backend->download_saver;
    [saver cancel_download:id];
  }
}

void backend_end_loop(app_state&) {
  // -[NSApplication stop:] takes effect once the loop has handled one more event, so send it one:
  // the call may come from a block on the main queue rather than from an event.
  [NSApp stop:nil];
  NSEvent* wake = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                     location:NSZeroPoint
                                modifierFlags:0
                                    timestamp:0
                                 windowNumber:0
                                      context:nil
                                      subtype:0
                                        data1:0
                                        data2:0];
  if (wake != nil) [NSApp postEvent:wake atStart:YES];
}

// The system opens web, mail and telephone addresses with the user's default application for
// them, given the serialized URL.
void backend_open_outside(app_state&, const std::string& address) {
  NSURL* url = [NSURL URLWithString:ns_string(address)];
  if (url == nil || ![[NSWorkspace sharedWorkspace] openURL:url])
    say("cannot open " + loggable_address(address));
}

// When the network is usable again after a change, the core hears of it. The first report is the
// network as it is when the monitor starts, not a change.
// The Dock tile's badge: the count, or a dot for a badge without a number.
void backend_show_badge(app_state&, const app_badge& badge) {
  NSString* label = nil;
  if (badge.shown) label = badge.count ? ns_string(std::to_string(*badge.count)) : @"•";
  NSApp.dockTile.badgeLabel = label;
}

void backend_watch_network(app_state& state) {
  auto& b = *state.backend;
  if (b.network_monitor != nil) return;
  b.network_monitor = nw_path_monitor_create();
  nw_path_monitor_set_queue(b.network_monitor, dispatch_get_main_queue());
  app_state* s = &state;
  nw_path_monitor_set_update_handler(b.network_monitor, ^(nw_path_t path) {
    guarded("network change", [&] {
      if (!std::exchange(s->backend->network_seen, true)) return;
      if (nw_path_get_status(path) == nw_path_status_satisfied) app_network_back(*s);
    });
  });
  nw_path_monitor_start(b.network_monitor);
}

namespace {

// A window with one web view made with `configuration`, connected to its core, not yet shown.
window_record& make_window(app_state& state, std::unique_ptr<window_record> rec,
                           WKWebViewConfiguration* configuration, NSRect content, const std::string& title,
                           bool resizable) {
  NSWindowStyleMask style =
      NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable;
  if (resizable) style |= NSWindowStyleMaskResizable;
  rec->window = [[NSWindow alloc] initWithContentRect:content
                                            styleMask:style
                                              backing:NSBackingStoreBuffered
                                                defer:NO];
  // The record owns the window; AppKit must not release it a second time when it closes.
  rec->window.releasedWhenClosed = NO;
  rec->window.title = ns_string(title);
  // A resizable window may take the whole screen (View > Enter Full Screen, the green button).
  if (resizable) rec->window.collectionBehavior |= NSWindowCollectionBehaviorFullScreenPrimary;

  rec->view = [[webshell_web_view alloc] initWithFrame:content configuration:configuration];
#ifdef WEBSHELL_DEVELOPER_TOOLS
  if (!rec->core.popup()) enable_developer_tools(rec->view, configuration);
#endif
  // The window's content: the web view, and over it the find bar and the download notices.
  NSView* holder = [[NSView alloc] initWithFrame:content];
  rec->view.translatesAutoresizingMaskIntoConstraints = NO;
  [holder addSubview:rec->view];
  [rec->view.leadingAnchor constraintEqualToAnchor:holder.leadingAnchor constant:0].active = YES;
  [rec->view.trailingAnchor constraintEqualToAnchor:holder.trailingAnchor constant:0].active = YES;
  [rec->view.topAnchor constraintEqualToAnchor:holder.topAnchor constant:0].active = YES;
  [rec->view.bottomAnchor constraintEqualToAnchor:holder.bottomAnchor constant:0].active = YES;
  rec->find_bar = [[webshell_find_bar alloc] initInContainer:holder];
  rec->download_list = [[webshell_download_list alloc] initInContainer:holder];
  rec->ui = [[webshell_ui_delegate alloc] init];
  rec->window_delegate = [[webshell_window_delegate alloc] init];
  connect_events(*rec);
  rec->view.navigationDelegate = rec->tracker;
  rec->view.UIDelegate = rec->ui;
  [rec->tracker observe:rec->view];
  rec->window.contentView = holder;
  window_record* raw = rec.get();
  app_state* s = &state;
  rec->window_delegate.on_closed = ^{
    close_window(*s, raw);
  };
  rec->window.delegate = rec->window_delegate;
  state.backend->windows.push_back(std::move(rec));
  return *raw;
}

// What the user right-clicked, reported from the shell's script world of every frame of the view
// of `content` to `rec` (see menu_target_script).
void add_menu_targets(window_record& rec, WKUserContentController* content) {
  [content addScriptMessageHandler:rec.menu_targets
                      contentWorld:WKContentWorld.defaultClientWorld
                              name:ns_string(k_menu_channel)];
}

// A popup a page of `opener` opens (see window_core::new_window_requested), with the configuration
// WebKit made for it (which keeps window.opener working) but none of the window's scripts and no
// bridge: a content controller of its own.
WKWebView* open_popup(window_record& opener, WKWebViewConfiguration* configuration) {
  app_state& state = *opener.state;
  auto rec = std::make_unique<window_record>(state, "popup", "popup", &opener.core);
  configuration.userContentController = [[WKUserContentController alloc] init];
  // Only the shell's own script world's report of what the user right-clicked.
  for (const auto& s : popup_scripts(k_gaps))
    [configuration.userContentController addUserScript:user_script(s)];
  add_menu_targets(*rec, configuration.userContentController);
  rec->tracker = [[webshell_navigation_tracker alloc] init];
  rec->handler = [[webshell_message_handler alloc] init];
  rec->tracker.download_delegate = state.backend->download_saver;
  // Within the window that opened it; titled with whose page it shows once one commits.
  const CGSize room = opener.window.contentView.frame.size;
  const window_size size =
      popup_size({500, 600}, {static_cast<int>(room.width), static_cast<int>(room.height)});
  window_record& popup =
      make_window(state, std::move(rec), configuration, NSMakeRect(0, 0, size.width, size.height),
                  popup_title(state.ctx.data->app.product_name, ""), true);
  [popup.window center];
  [popup.window makeKeyAndOrderFront:nil];
  return popup.view;
}

}  // namespace

support::result<window_handle> backend_create_window(app_state& state, window_options options) {
  auto& b = *state.backend;
  NSURL* address = [NSURL URLWithString:ns_string(options.address.href())];
  if (address == nil) return support::fail("the web view cannot open " + options.address.href());

  auto rec = std::make_unique<window_record>(state, options.label, options.webview_label);
  NSMutableArray<WKUserScript*>* scripts = [NSMutableArray array];
  for (const auto& s : window_scripts(state, options.init_scripts, k_gaps))
    [scripts addObject:user_script(s)];

  rec->tracker = [[webshell_navigation_tracker alloc] init];
  rec->handler = [[webshell_message_handler alloc] init];
  rec->tracker.download_delegate = state.backend->download_saver;
  WKWebViewConfiguration* configuration = webshell_configuration(scripts, ns_string(k_channel), rec->handler,
                                                                 ns_string(k_asset_scheme), b.assets);
  rec->print_handler = [[webshell_signal_handler alloc] init];
  [configuration.userContentController addScriptMessageHandler:rec->print_handler
                                                          name:ns_string(k_print_channel)];
  add_menu_targets(*rec, configuration.userContentController);
  rec->permissions = [[webshell_message_handler alloc] init];
  [configuration.userContentController addScriptMessageHandlerWithReply:rec->permissions
                                                           contentWorld:WKContentWorld.pageWorld
                                                                   name:ns_string(k_permissions_channel)];
  rec->notifications = [[webshell_message_handler alloc] init];
  [configuration.userContentController addScriptMessageHandlerWithReply:rec->notifications
                                                           contentWorld:WKContentWorld.pageWorld
                                                                   name:ns_string(k_notifications_channel)];
  rec->badge = [[webshell_message_handler alloc] init];
  [configuration.userContentController addScriptMessageHandlerWithReply:rec->badge
                                                           contentWorld:WKContentWorld.pageWorld
                                                                   name:ns_string(k_badge_channel)];
  // The content rectangle is in points: the requested size is the web view's, without the title bar.
  window_record& raw =
      make_window(state, std::move(rec), configuration, NSMakeRect(0, 0, options.width, options.height),
                  options.title, options.resizable);
  raw.core.open(options.address.href());
  // A window without a position of its own is centred. On a screen whose visible area (without the
  // menu bar and the Dock) is smaller than the window, 1280 x 860 on a 1440 x 900 display, AppKit
  // then fits it: the top edge moves below the menu bar, so the title bar can be reached, and a
  // resizable window is shortened to the visible height. Where it fits, the size is the one asked.
  [raw.window center];
  NSScreen* screen = raw.window.screen != nil ? raw.window.screen : NSScreen.mainScreen;
  if (screen != nil)
    [raw.window setFrame:[raw.window constrainFrameRect:raw.window.frame toScreen:screen] display:NO];
  [raw.window makeKeyAndOrderFront:nil];
  [raw.window makeFirstResponder:raw.view];
  // Bring the application forward once its window exists: macOS 14's cooperative activation where
  // there is one (the system may leave another application in front that the user is working in),
  // the older call below it.
  if (@available(macOS 14.0, *)) {
    [NSApp activate];
  } else {
    [NSApp activateIgnoringOtherApps:YES];
  }
  return window_handle{options.label};
}

}  // namespace webshell::detail
