// Objective-C objects of the macOS backend that need no C++: the application and window delegates,
// the default application menu, and the web view's delegates and configuration. backend.mm wires
// them to the platform-neutral core through blocks.
//
// This header and its .mm files include nothing but the system frameworks (no C++ library
// header), so the compile check can run them for the real target, arm64-apple-macos11, with
// availability errors. Keep it that way: C++ belongs in backend.mm.
#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

NS_ASSUME_NONNULL_BEGIN

// ------------------------------------------------------------------------------------------------
// Application and windows (app_objects.mm).

// Reports that the event loop is ready and routes every way of quitting to the core.
//
// Two roads end the application. The Quit menu item (and the last window closing, see backend.mm)
// asks `may_exit` and then `on_quit`, which stops the loop so that the shell's own end of the run
// follows. A termination request from outside (the Dock's Quit, an Apple event, logging out) goes
// through -[NSApplication terminate:]: it asks `may_exit` as well, and when allowed AppKit would
// call exit() right after applicationWillTerminate:, so `on_terminate` ends the process itself.
// Cancelling there instead would also cancel a logout.
@interface webshell_app_delegate : NSObject <NSApplicationDelegate>
@property(nonatomic, copy, nullable) void (^on_ready)(void);
@property(nonatomic, copy, nullable) BOOL (^may_exit)(void);
@property(nonatomic, copy, nullable) void (^on_quit)(void);
@property(nonatomic, copy, nullable) void (^on_terminate)(void);
// Action of the Quit menu item.
- (void)request_quit:(nullable id)sender;
@end

// Tells the core that a window is about to close, so it can drop its record of it.
@interface webshell_window_delegate : NSObject <NSWindowDelegate>
@property(nonatomic, copy, nullable) void (^on_close)(void);
@end

// The default menu bar of a Mac application: the application menu (About, Hide, Hide Others,
// Show All, Quit), Edit (Undo, Redo, Cut, Copy, Paste, Select All), View (Reload) and Window
// (Minimize, Close).
// Quit sends request_quit: to `quit_target`; everything else goes up the responder chain.
NSMenu* webshell_default_menu(NSString* product_name, webshell_app_delegate* quit_target);

// ------------------------------------------------------------------------------------------------
// Web view (web_objects.mm).

// What may happen to a navigation: refused, or allowed to a remote or to a local (asset-origin)
// document. backend.mm decides through the core; the tracker only asks.
enum webshell_navigation_verdict : NSInteger {
  webshell_navigation_refused = 0,
  webshell_navigation_remote = 1,
  webshell_navigation_local = 2,
};

// Follows the document that the web view shows: the URL of the last committed navigation, plus
// same-document changes (history.pushState, fragment navigation) of that document's URL. The URL
// of a navigation that has started but not committed is never taken.
//
// It also decides navigations through `judge`: a remote page must not be able to put an
// asset-origin document in the window, since such a document is local, admitted to every command.
// A committed document is local only when the navigation that led to it was judged local; one
// that got there without being judged (none is known to) counts as remote.
@interface webshell_navigation_tracker : NSObject <WKNavigationDelegate>
@property(nonatomic, readonly, nullable) NSURL* committed_url;
@property(nonatomic, readonly) BOOL committed_local;
// `link_activated`: the user followed a link (the only user action WKNavigationAction names).
@property(nonatomic, copy, nullable) enum webshell_navigation_verdict (^judge)
    (NSURL* _Nullable target, BOOL committed_local, BOOL link_activated);
// Where downloads go (a webshell_download_saver on macOS 11.3 and later; WKDownload does not
// exist before). Without one, nothing is downloaded: a response the window cannot show, or an
// attachment, is refused and nothing is written.
@property(nonatomic, strong, nullable) id download_delegate;
// Failed loads and crashes, for the window to act on. `on_failed` gets every main-frame load that
// failed, except one that was cancelled, interrupted by a policy decision (a refused navigation, a
// download) or ended by a crash (`on_process_ended` tells of that), with the address that failed.
// `on_committed` tells whether the committed document is the error page; `on_finished` that a
// document finished loading.
@property(nonatomic, copy, nullable) void (^on_failed)(NSError* error, NSURL* _Nullable address);
@property(nonatomic, copy, nullable) void (^on_committed)(BOOL error_page);
@property(nonatomic, copy, nullable) void (^on_finished)(void);
@property(nonatomic, copy, nullable) void (^on_process_ended)(void);
// Starts following `view`'s URL for same-document changes; stop_observing must come before the
// view goes away.
- (void)observe:(WKWebView*)view;
- (void)stop_observing;
// Shows `html`, the error page, in `view` as a document of no origin of its own (an opaque one,
// without a base URL). Its document is never a committed URL: no bridge message from it is
// admitted, neither as the failed address's origin nor as any other.
- (void)show_error_page:(NSString*)html in:(WKWebView*)view;
@end

// The window's web view. Reload (the View menu, ⌘R) asks `on_reload` first: on the error page it
// loads the failed address again instead of reloading the error page.
@interface webshell_web_view : WKWebView
@property(nonatomic, copy, nullable) BOOL (^on_reload)(void);
@end

// Reply to one bridge message: a value (resolves the page's promise) or an error text (rejects it).
typedef void (^webshell_reply_block)(id _Nullable reply, NSString* _Nullable error_message);

// The bridge's message channel. Judges the sender before anything else: only a message of the
// global script interface (a dictionary of three strings: the key, the origin its document had
// when the script was injected, and the call as JSON text) posted by the main frame whose document
// has the origin of the committed URL gets through to `on_message`, with that URL and whether the
// document is local; everything else is answered with nothing at once. The key is checked by the
// core first thing in `on_message`, before the rest of the message is converted.
//
// How each way of smuggling a call past the access policy is closed here:
// - a document that navigated away while its messages were on the way: its frame's security origin
//   (and the origin its message names) is not the committed document's, so it is refused;
// - a page in the back/forward cache: the same, and the reply handler answers only the document
//   that posted, so it never sees answers meant for another;
// - a remote page that sends the window to the asset origin: the tracker refuses the navigation,
//   and an asset document not judged local is remote to the policy;
// - nested frames, with or without a guessed key: not the main frame, answered with nothing before
//   anything of the message is read; their floods cost a dictionary lookup each.
//
// The reply handler of WKScriptMessageHandlerWithReply (macOS 11) carries the answer back to the
// very document that posted the message, and WebKit drops it if that document has gone. The older
// road, evaluateJavaScript on the web view, runs in whatever document is current when the answer
// is ready, so a reply could reach a page of another origin that navigated in meanwhile: the shell
// therefore requires macOS 11 (as Apple silicon does anyway) rather than fall back to it. These
// declarations carry no availability mark of their own on purpose: built for a deployment target
// below 11, their implementations fail the availability check instead of passing the question on.
@interface webshell_message_handler : NSObject <WKScriptMessageHandlerWithReply>
- (instancetype)initWithTracker:(webshell_navigation_tracker*)tracker NS_DESIGNATED_INITIALIZER;
- (instancetype)init NS_UNAVAILABLE;
@property(nonatomic, copy, nullable) void (^on_message)
    (NSString* key, NSString* origin, NSString* call, NSURL* committed_url, BOOL committed_local,
     webshell_reply_block reply);
@end

// True when `url` has the origin (scheme, host, port) of `origin`. Default ports count as given.
BOOL webshell_url_has_origin(NSURL* url, WKSecurityOrigin* origin);

// The pages' own dialogs: alert, confirm and prompt as sheets on the web view's window, and the
// open panel for file inputs. Sheets, not modal loops: the event loop keeps running meanwhile.
//
// New-window requests (target=_blank, window.open) open no window: `open_new_window` gets their
// address and decides where it goes.
@interface webshell_ui_delegate : NSObject <WKUIDelegate>
@property(nonatomic, copy, nullable) void (^open_new_window)(NSURL* _Nullable target);
@end

// Downloads (downloads.mm): each one asks with a save panel as a sheet of the web view's window,
// offering the download folder and the suggested name made safe by `safe_name`. The engine writes
// to a hidden file beside the chosen name, which replaces the target only once complete: an
// existing file only when the user confirmed replacing it in the panel, and never when the
// download fails or is cancelled (the hidden file is removed then). `report` gets a line for each
// download that failed.
API_AVAILABLE(macos(11.3))
@interface webshell_download_saver : NSObject <WKDownloadDelegate>
@property(nonatomic, copy, nullable) NSString* (^safe_name)(NSString* suggested);
@property(nonatomic, copy, nullable) void (^report)(NSString* line);
@end

// A configuration with the user scripts (at document start), the bridge channel in the page's
// content world, the asset origin's scheme handler, and the persistent default website data store
// (cookies and storage kept per application; never a private one).
WKWebViewConfiguration* webshell_configuration(NSArray<WKUserScript*>* scripts, NSString* channel,
                                               webshell_message_handler* handler, NSString* asset_scheme,
                                               id<WKURLSchemeHandler> asset_handler);

// Removes the bridge channel from `view`, so nothing reaches the handler after its window closed.
void webshell_detach_channel(WKWebView* view, NSString* channel);

NS_ASSUME_NONNULL_END
