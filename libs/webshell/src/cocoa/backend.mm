// AppKit + WKWebView backend: the application with its default menu, windows with one web view
// each, the bridge's message channel and the asset origin, on the core's backend interface.
// The Objective-C objects that need no C++ live in app_objects.mm and web_objects.mm.
#import <AppKit/AppKit.h>
#import <Network/Network.h>
#import <WebKit/WebKit.h>
#include <dispatch/dispatch.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#import "cocoa_objects.h"
#include "common/backend.hpp"
#include "common/core.hpp"
#include "common/downloads.hpp"

namespace webshell::detail {
namespace {

// One window of the shell, with the objects that keep its web view connected. AppKit and WebKit
// hold their delegates weakly: this record is what keeps them alive.
struct window_record {
  app_state* state = nullptr;
  std::string label;
  std::string webview_label;
  NSWindow* window = nil;
  webshell_web_view* view = nil;
  webshell_window_delegate* window_delegate = nil;
  webshell_navigation_tracker* tracker = nil;
  webshell_ui_delegate* ui = nil;
  webshell_message_handler* handler = nil;
  // Failed loads: the address that failed, whether the error page is showing, and the pending
  // automatic retry with its back-off.
  NSURL* failed_url = nil;
  bool showing_error = false;
  NSTimer* retry_timer = nil;
  unsigned retry_seconds = 0;
  // Crashes of the web content process since a document last loaded normally.
  int crashes = 0;
  bool crash_reload = false;
};

}  // namespace

struct backend_data {
  webshell_app_delegate* delegate = nil;
  id<WKURLSchemeHandler> assets = nil;  // shared by every web view
  const std::function<void()>* on_ready = nullptr;
  std::vector<std::unique_ptr<window_record>> windows;
  // See show_error: started by the first failed load. `network_seen`: the monitor has reported the
  // network as it was when it started.
  nw_path_monitor_t network_monitor = nil;
  bool network_seen = false;
  int exit_code = 0;
  bool quitting = false;
};

namespace {

NSString* ns_string(std::string_view text) {
  NSString* s = [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
  return s != nil ? s : @"";
}

// Nothing when the text holds what UTF-8 cannot carry (a lone surrogate from a page, say).
std::optional<std::string> std_string(NSString* text) {
  NSData* bytes = [text dataUsingEncoding:NSUTF8StringEncoding];
  if (bytes == nil) return std::nullopt;
  return std::string(static_cast<const char*>(bytes.bytes), bytes.length);
}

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
  try {
    webshell::detail::serve_asset(*_state, urlSchemeTask);
  } catch (const std::exception&) {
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

// ------------------------------------------------------------------------------------------------
// Ending the loop.

void quit_with(app_state& state, int code) {
  auto& b = *state.backend;
  if (b.quitting) return;
  b.quitting = true;
  b.exit_code = code;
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

// AppKit is about to exit() on a termination request from outside; end the run here as the
// builder does after the loop, so that no static destructor runs under the async run time's threads.
[[noreturn]] void end_terminated_run(app_state& state) {
  const int code = state.backend->exit_code;
  if (state.on_event) {
    run_event ev(run_event_kind::exit, code);
    try {
      state.on_event(*state.handle, ev);
    } catch (const std::exception&) {
      // Ending regardless: the process is already on its way out.
    }
  }
  std::fflush(nullptr);
  ::_exit(code);
}

// ------------------------------------------------------------------------------------------------
// Links out: the system opens web, mail and telephone addresses with the user's default
// application for them (NSWorkspace), given the serialized URL.

void open_outside(const std::string& address) {
  NSURL* url = [NSURL URLWithString:ns_string(address)];
  if (url == nil || ![[NSWorkspace sharedWorkspace] openURL:url]) {
    std::fprintf(stderr, "webshell: cannot open %s\n", address.c_str());
  }
}

// ------------------------------------------------------------------------------------------------
// Failed loads: an error page with Retry, retries with back-off and when the network comes back,
// and one automatic reload after the web content process crashed.

void cancel_retry(window_record& rec) {
  [rec.retry_timer invalidate];
  rec.retry_timer = nil;
}

// Loads the failed address again (Retry, Reload on the error page, the timer, the network).
void retry_now(window_record& rec) {
  cancel_retry(rec);
  if (rec.failed_url != nil) [rec.view loadRequest:[NSURLRequest requestWithURL:rec.failed_url]];
}

// Each failure waits longer than the one before (see next_retry_seconds).
void schedule_retry(window_record& rec) {
  cancel_retry(rec);
  rec.retry_seconds = next_retry_seconds(rec.retry_seconds);
  window_record* r = &rec;
  rec.retry_timer = [NSTimer scheduledTimerWithTimeInterval:rec.retry_seconds
                                                    repeats:NO
                                                      block:^(NSTimer* timer) {
                                                        (void)timer;
                                                        r->retry_timer = nil;
                                                        retry_now(*r);
                                                      }];
}

// The network monitor is started by the first failed load, not at start-up: asking the system for
// the network's state costs time that the first page should not wait for. When the network is
// usable again after a change, every window that shows an error page tries again at once. The first
// report is the network as it is when the monitor starts, not a change.
void watch_network(app_state& state) {
  auto& b = *state.backend;
  if (b.network_monitor != nil) return;
  b.network_monitor = nw_path_monitor_create();
  nw_path_monitor_set_queue(b.network_monitor, dispatch_get_main_queue());
  app_state* s = &state;
  nw_path_monitor_set_update_handler(b.network_monitor, ^(nw_path_t path) {
    guarded("network change", [&] {
      if (!std::exchange(s->backend->network_seen, true)) return;
      if (nw_path_get_status(path) != nw_path_status_satisfied) return;
      for (const auto& w : s->backend->windows) {
        if (w->showing_error) retry_now(*w);
      }
    });
  });
  nw_path_monitor_start(b.network_monitor);
}

// The error page is a document without an origin of its own (see show_error_page:): the tracker
// judges no message from it, so it is no route to the bridge for the failed address's origin or
// any other. A certificate that is not trusted is never accepted: the page offers no way past it.
void show_error(window_record& rec, load_failure why, NSURL* _Nullable address) {
  watch_network(*rec.state);
  rec.failed_url = address;
  const std::string page = error_page(*rec.state, why, std_string(address.absoluteString).value_or(""));
  [rec.tracker show_error_page:ns_string(page) in:rec.view];
  schedule_retry(rec);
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

// A crashed web content process leaves an empty window: the page is reloaded once; a second crash
// before a document loaded normally again shows the error page.
void on_process_ended(window_record& rec) {
  if (rec.crashes++ == 0) {
    rec.crash_reload = true;
    if (rec.showing_error) {
      retry_now(rec);
    } else {
      [rec.view reload:nil];
    }
    return;
  }
  show_error(rec, load_failure::crashed, rec.showing_error ? rec.failed_url : rec.view.URL);
}

// Any document other than the error page ends it and its retries.
void on_committed(window_record& rec, bool error_page) {
  rec.showing_error = error_page;
  if (error_page) return;
  cancel_retry(rec);
  rec.retry_seconds = 0;
}

void on_finished(window_record& rec) {
  // The reload after a crash does not count as a document that loaded normally.
  if (!std::exchange(rec.crash_reload, false) && !rec.showing_error) rec.crashes = 0;
}

void connect_failures(window_record& rec) {
  window_record* r = &rec;
  rec.tracker.on_failed = ^(NSError* error, NSURL* _Nullable address) {
    guarded("failed load", [&] { show_error(*r, classify(error), address); });
  };
  rec.tracker.on_committed = ^(BOOL error_page) {
    guarded("load", [&] { on_committed(*r, error_page == YES); });
  };
  rec.tracker.on_finished = ^{
    guarded("load", [&] { on_finished(*r); });
  };
  rec.tracker.on_process_ended = ^{
    guarded("web process ended", [&] { on_process_ended(*r); });
  };
  // On the error page, reloading is Retry: the failed address again.
  rec.view.on_reload = ^BOOL {
    if (!r->showing_error) return NO;
    guarded("reload", [&] { retry_now(*r); });
    return YES;
  };
}

// ------------------------------------------------------------------------------------------------
// Windows.

// The window is closing: cut every line through which it could still reach the record, then drop
// the record on the next turn of the loop (the delegate that called us must outlive its call).
void close_window(app_state& state, window_record* rec) {
  rec->handler.on_message = nil;
  webshell_detach_channel(rec->view, ns_string(k_channel));
#ifdef WEBSHELL_DEVELOPER_TOOLS
  webshell_detach_channel(rec->view, ns_string(k_console_channel));
#endif
  cancel_retry(*rec);
  rec->tracker.on_failed = nil;
  rec->tracker.on_committed = nil;
  rec->tracker.on_finished = nil;
  rec->tracker.on_process_ended = nil;
  rec->view.on_reload = nil;
  [rec->tracker stop_observing];
  rec->view.navigationDelegate = nil;
  rec->view.UIDelegate = nil;
  rec->window.delegate = nil;
  app_state* s = &state;
  post_to_main([s, rec] {
    auto& ws = s->backend->windows;
    std::erase_if(ws, [rec](const auto& w) { return w.get() == rec; });
    // The last window closing ends the loop with 0.
    if (ws.empty()) quit_with(*s, 0);
  });
}

// Called exactly once per message, whichever of the answer and the refusal comes first.
struct once_reply {
  webshell_reply_block block;
  bool done = false;
  void send(NSString* _Nullable value) {
    if (done) return;
    done = true;
    block(value, nil);
  }
  void fail(NSString* text) {
    if (done) return;
    done = true;
    block(nil, text);
  }
};

void on_bridge_message(window_record& rec, NSString* key, NSString* origin, NSString* call, NSURL* committed,
                       BOOL committed_local, webshell_reply_block reply) {
  auto answer = std::make_shared<once_reply>(once_reply{reply});
  // The key first, before anything else of the message is converted: a message without it gets an
  // empty answer that tells the sender nothing.
  const auto key_text = key.length == 32 ? std_string(key) : std::nullopt;
  if (!key_text || !accepts_key(*rec.state, *key_text)) return answer->send(nil);
  // The reply handler routes the answer to the document that posted the message; if that document
  // has gone, WebKit discards it.
  deliver_fn deliver = [answer](std::string envelope) { answer->send(ns_string(envelope)); };
  // Every UTF-16 unit is at least one byte of UTF-8: longer than the limit in units is too large.
  if (call.length > bridge::k_max_call_bytes)
    return deliver(bridge::encode_failure(bridge::k_too_large_text));
  const auto origin_text = std_string(origin);
  const auto call_text = std_string(call);
  const auto committed_url = std_string(committed.absoluteString);
  if (!origin_text || !call_text || !committed_url) {
    return deliver(bridge::encode_failure("invalid call: not valid Unicode text"));
  }

  call_site site;
  site.window_label = rec.label;
  site.webview_label = rec.webview_label;
  site.committed_url = *committed_url;
  site.committed_origin = document_origin(site.committed_url);
  site.local = committed_local && is_asset_origin(site.committed_url);
  try {
    handle_call(*rec.state, *origin_text, *call_text, site, std::move(deliver));
  } catch (const std::exception& e) {
    // Exceptions never cross into WebKit's callbacks; the page still gets its answer.
    answer->fail(ns_string(e.what()));
  }
}

WKUserScript* user_script(const std::string& source, bool main_frame_only) {
  return [[WKUserScript alloc] initWithSource:ns_string(source)
                                injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                             forMainFrameOnly:main_frame_only ? YES : NO];
}

#ifdef WEBSHELL_DEVELOPER_TOOLS
// The web inspector (Safari's Develop menu; on macOS 13.3 and later, where web views are not
// inspectable unless they say so) and console messages on standard error.
void enable_developer_tools(WKWebView* view, WKWebViewConfiguration* configuration) {
  if (@available(macOS 13.3, *)) view.inspectable = YES;
  WKUserContentController* content = configuration.userContentController;
  [content addUserScript:user_script(console_script(), /*main_frame_only=*/false)];
  [content addScriptMessageHandler:[[webshell_console_handler alloc] init] name:ns_string(k_console_channel)];
}
#endif

}  // namespace

// ------------------------------------------------------------------------------------------------
// The backend interface.

void post_to_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  dispatch_async_f(dispatch_get_main_queue(), boxed, [](void* data) {
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(data));
    try {
      (*owned)();
    } catch (const std::exception&) {
      // Posted work answers pages; a failure must not take the main queue down with it.
    }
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
    b->delegate = [[webshell_app_delegate alloc] init];
    b->delegate.on_ready = ^{
      if (s->backend->on_ready) (*s->backend->on_ready)();
    };
    b->delegate.may_exit = ^BOOL {
      return YES;
    };
    b->delegate.on_quit = ^{
      quit_with(*s, 0);
    };
    b->delegate.on_terminate = ^{
      end_terminated_run(*s);
    };
    NSApp.delegate = b->delegate;
    b->assets = [[webshell_asset_handler alloc] initWithState:s];
    NSApp.mainMenu = webshell_default_menu(ns_string(state.ctx.data->app.product_name), b->delegate);
  }
  return {};
}

int backend_run(app_state& state, const std::function<void()>& on_ready) {
  auto& b = *state.backend;
  b.on_ready = &on_ready;
  // Returns after quit_with() stopped it; applicationDidFinishLaunching: reports it ready.
  [NSApp run];
  return b.exit_code;
}

void backend_quit(app_state& state, int code) {
  quit_with(state, code);
}

bool backend_has_window(const app_state& state, std::string_view label) {
  return std::ranges::any_of(state.backend->windows, [label](const auto& w) { return w->label == label; });
}

support::result<window_handle> backend_create_window(app_state& state, window_options options) {
  auto& b = *state.backend;
  NSURL* address = [NSURL URLWithString:ns_string(options.address.href())];
  if (address == nil) return support::fail("the web view cannot open " + options.address.href());

  auto rec = std::make_unique<window_record>();
  rec->state = &state;
  rec->label = options.label;
  rec->webview_label = options.webview_label;

  NSMutableArray<WKUserScript*>* scripts = [NSMutableArray array];
  if (state.ctx.data->app.global_script_interface)
    [scripts addObject:user_script(global_script(state), true)];
  for (const auto& s : options.init_scripts) [scripts addObject:user_script(s.source, s.main_frame_only)];

  rec->tracker = [[webshell_navigation_tracker alloc] init];
  rec->handler = [[webshell_message_handler alloc] initWithTracker:rec->tracker];
  window_record* raw = rec.get();
  rec->handler.on_message = ^(NSString* key, NSString* origin, NSString* call, NSURL* committed,
                              BOOL committed_local, webshell_reply_block reply) {
    on_bridge_message(*raw, key, origin, call, committed, committed_local, reply);
  };
  // The first navigation is the shell's own load; every later one is judged against the committed
  // document (see asset_navigation_allowed).
  __block bool shell_load = true;
  rec->tracker.judge =
      ^enum webshell_navigation_verdict(NSURL* _Nullable target, BOOL committed_local, BOOL link_activated) {
        const auto target_url = std_string(target != nil ? target.absoluteString : nil);
        const std::string_view url = target_url ? std::string_view(*target_url) : std::string_view();
        const bool shell_started = std::exchange(shell_load, false); if (!shell_started){
            // mailto: and tel: links go to the system's handler; schemes the window cannot show are
            // refused instead of replacing the application with an error.
            try {const link_route r = route_link(url, /*new_window=*/false);
                 if (r.route == link_route::kind::outside && link_activated) open_outside(r.address);
                 if (r.route != link_route::kind::window) return webshell_navigation_refused;}
  catch (const std::exception&) {
    return webshell_navigation_refused;
  }
}
if (!asset_navigation_allowed(url, shell_started, committed_local)) return webshell_navigation_refused;
return is_asset_origin(url) ? webshell_navigation_local : webshell_navigation_remote;
};
if (@available(macOS 11.3, *)) {
  webshell_download_saver* saver = [[webshell_download_saver alloc] init];
  saver.safe_name = ^NSString*(NSString* suggested) {
    return ns_string(safe_download_name(std_string(suggested).value_or("")));
  };
  saver.report = ^(NSString* line) {
    const char* utf8 = line.UTF8String;
    std::fprintf(stderr, "webshell: %s\n", utf8 != nullptr ? utf8 : "download failed");
  };
  rec->tracker.download_delegate = saver;
}
WKWebViewConfiguration* configuration =
    webshell_configuration(scripts, ns_string(k_channel), rec->handler, ns_string(k_asset_scheme), b.assets);

// The content rectangle is in points: the requested size is the web view's, without the title bar.
const NSRect content = NSMakeRect(0, 0, options.width, options.height);
NSWindowStyleMask style =
    NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable;
if (options.resizable) style |= NSWindowStyleMaskResizable;
rec->window = [[NSWindow alloc] initWithContentRect:content
                                          styleMask:style
                                            backing:NSBackingStoreBuffered
                                              defer:NO];
// The record owns the window; AppKit must not release it a second time when it closes.
rec->window.releasedWhenClosed = NO;
rec->window.title = ns_string(options.title);
// A resizable window may take the whole screen (View > Enter Full Screen, the green button).
if (options.resizable) rec->window.collectionBehavior |= NSWindowCollectionBehaviorFullScreenPrimary;

rec->view = [[webshell_web_view alloc] initWithFrame:content configuration:configuration];
#ifdef WEBSHELL_DEVELOPER_TOOLS
enable_developer_tools(rec->view, configuration);
#endif
rec->ui = [[webshell_ui_delegate alloc] init];
// New windows: the shell has one, so web addresses open in the user's browser.
rec->ui.open_new_window = ^(NSURL* _Nullable target) {
  const auto target_url = std_string(target != nil ? target.absoluteString : nil);
  try {
    const link_route r = route_link(target_url ? *target_url : std::string(), /*new_window=*/true);
    if (r.route == link_route::kind::outside) open_outside(r.address);
  } catch (const std::exception&) {
    // Exceptions never cross into WebKit's callbacks: the link opens nowhere.
  }
};
connect_failures(*rec);
rec->view.navigationDelegate = rec->tracker;
rec->view.UIDelegate = rec->ui;
[rec->tracker observe:rec->view];
rec->window.contentView = rec->view;

rec->window_delegate = [[webshell_window_delegate alloc] init];
app_state* s = &state;
rec->window_delegate.on_close = ^{
  close_window(*s, raw);
};
rec->window.delegate = rec->window_delegate;

[rec->view loadRequest:[NSURLRequest requestWithURL:address]];
// A window without a position of its own is centred. On a screen whose visible area (without the
// menu bar and the Dock) is smaller than the window, 1280 x 860 on a 1440 x 900 display, AppKit
// then fits it: the top edge moves below the menu bar, so the title bar can be reached, and a
// resizable window is shortened to the visible height. Where it fits, the size is the one asked.
[rec->window center];
NSScreen* screen = rec->window.screen != nil ? rec->window.screen : NSScreen.mainScreen;
if (screen != nil)
  [rec->window setFrame:[rec->window constrainFrameRect:rec->window.frame toScreen:screen] display:NO];
[rec->window makeKeyAndOrderFront:nil];
[rec->window makeFirstResponder:rec->view];
// Bring the application forward once its window exists: macOS 14's cooperative activation where
// there is one (the system may leave another application in front that the user is working in),
// the older call below it.
if (@available(macOS 14.0, *)) {
  [NSApp activate];
} else {
  [NSApp activateIgnoringOtherApps:YES];
}
b.windows.push_back(std::move(rec));
return window_handle{options.label};
}

}  // namespace webshell::detail
