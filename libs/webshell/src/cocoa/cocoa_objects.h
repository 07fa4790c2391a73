// Objective-C objects of the macOS backend that need no C++: the application and window delegates,
// the default application menu, and the web view's delegates and configuration. backend.mm wires
// them to the platform-neutral core through blocks.
//
// This header and its .mm files include nothing but the system frameworks (no C++ library
// header), so the compile check can run them for the real target, arm64-apple-macos11, with
// availability errors. Keep it that way: C++ belongs in backend.mm.
#import <AppKit/AppKit.h>
#import <UserNotifications/UserNotifications.h>
#import <WebKit/WebKit.h>

NS_ASSUME_NONNULL_BEGIN

// ------------------------------------------------------------------------------------------------
// Application and windows (app_objects.mm).

// Reports that the event loop is ready and routes every way of quitting to the core.
//
// Two roads end the application. The Quit menu item goes to `on_quit`, which asks the core to
// close every window; the last one to go stops the loop so that the shell's own end of the run
// follows. A termination request from outside (the Dock's Quit, an Apple event, logging out) goes
// through -[NSApplication terminate:]: AppKit would call exit() right after
// applicationWillTerminate:, so `on_terminate` ends the process itself. Cancelling there instead
// would also cancel a logout.
@interface webshell_app_delegate : NSObject <NSApplicationDelegate, UNUserNotificationCenterDelegate>
@property(nonatomic, copy, nullable) void (^on_ready)(void);
@property(nonatomic, copy, nullable) void (^on_quit)(void);
@property(nonatomic, copy, nullable) void (^on_terminate)(void);
// The user opened the application again (the Dock icon, Finder) while it runs.
@property(nonatomic, copy, nullable) void (^on_reopen)(void);
// The user clicked a notification the shell showed; its userInfo names the window and the
// page's notification.
@property(nonatomic, copy, nullable) void (^on_notification_clicked)(NSDictionary* user_info);
// The user asks to forget what pages were allowed and refused.
@property(nonatomic, copy, nullable) void (^on_forget_permissions)(void);
// Action of the Quit menu item.
- (void)request_quit:(nullable id)sender;
// Action of the Forget Website Permissions menu item.
- (void)forget_permissions:(nullable id)sender;
@end

// The window's close button and Window > Close go to `on_close_request`, which decides (the
// window stays open until the core closes it); `on_closed` tells that it is closing.
@interface webshell_window_delegate : NSObject <NSWindowDelegate>
@property(nonatomic, copy, nullable) void (^on_close_request)(void);
@property(nonatomic, copy, nullable) void (^on_closed)(void);
// The window took the whole screen (YES) or gave it back.
@property(nonatomic, copy, nullable) void (^on_full_screen)(BOOL on);
@end

// Tells `report` of every press of a key or a mouse button in the application's windows: input
// the user made, which no page can. Returns the monitor, which lives as long as it is kept.
id webshell_watch_input(void (^report)(void));

// The default menu bar of a Mac application: the application menu (About, Hide, Hide Others,
// Show All, Quit), File (Print), Edit (Undo, Redo, Cut, Copy, Paste, Select All, Find, Find Next,
// Find Previous, Check Spelling While Typing), View (Reload, Reload from Network, Enter Full Screen), History
// (Back, Forward) and Window (Minimize, Close). The window's commands (see webshell_web_view) go up the
// responder chain to the web view of the key window.
// Quit sends request_quit: to `quit_target`; everything else goes up the responder chain.
NSMenu* webshell_default_menu(NSString* product_name, webshell_app_delegate* quit_target);

// ------------------------------------------------------------------------------------------------
// Web view (web_objects.mm).

// The origin of `origin` as a document reports it (location.origin): scheme "://" host, with the
// port when it is not the scheme's default.
NSString* webshell_origin_text(WKSecurityOrigin* origin);

// Reports what WebKit tells of the web view's navigations and loads, and carries out the answers:
// the blocks decide (through the core), the tracker only asks them. It identifies the error page's
// own load (show_error_page:in:), whose commit it reports as the error page.
@interface webshell_navigation_tracker : NSObject <WKNavigationDelegate>
// A navigation of the window's document (`main_frame`) or of a nested frame; `activated`: WebKit
// names it a link followed or a form submitted, the only user actions WKNavigationAction names (a
// page's script can do either: the core decides whether it counts as the user's).
@property(nonatomic, copy, nullable) BOOL (^decide_navigation)
    (NSURL* _Nullable target, BOOL activated, BOOL main_frame);
// Whether a download may ask for its place: an <a download> (`main_frame` and `gesture` 1 or 0,
// `initiator` the origin of the frame that started it) or a response the window cannot show
// (`main_frame` 1 or 0, `gesture` -1: not known, `initiator` nil).
@property(nonatomic, copy, nullable) BOOL (^decide_download)
    (NSURL* _Nullable url, NSInteger main_frame, NSInteger gesture, NSString* _Nullable initiator);
// A response that the window shows.
@property(nonatomic, copy, nullable) void (^on_response)(NSURL* _Nullable url, BOOL main_frame);
// Where downloads go (the application's webshell_download_saver on macOS 11.3 and later; WKDownload
// does not exist before). Without one, nothing is downloaded.
@property(nonatomic, strong, nullable) id download_delegate;
// Whether a response becomes a download (`shows_type`: WebKit can show its type; `disposition`:
// its Content-Disposition, nil when it has none). Without it, only what WebKit cannot show does.
@property(nonatomic, copy, nullable) BOOL (^becomes_download)
    (BOOL shows_type, NSString* _Nullable disposition);
// Loads of the window's document: started (provisional), committed (`error_page`: the page that
// show_error_page:in: loaded), finished, failed (every failure except a cancelled load, one
// interrupted by a policy decision, or one ended by a crash, which `on_process_ended` tells of),
// and the same document's address changing (history.pushState, a fragment).
@property(nonatomic, copy, nullable) void (^on_started)(void);
@property(nonatomic, copy, nullable) void (^on_committed)(NSURL* _Nullable url, BOOL error_page);
@property(nonatomic, copy, nullable) void (^on_finished)(void);
@property(nonatomic, copy, nullable) void (^on_failed)(NSError* error, NSURL* _Nullable address);
@property(nonatomic, copy, nullable) void (^on_process_ended)(void);
@property(nonatomic, copy, nullable) void (^on_address_changed)(NSURL* _Nullable url);
// Starts following `view`'s URL for same-document changes; stop_observing must come before the
// view goes away.
- (void)observe:(WKWebView*)view;
- (void)stop_observing;
// Shows `html`, the error page, in `view` as a document of no origin of its own (an opaque one,
// without a base URL).
- (void)show_error_page:(NSString*)html in:(WKWebView*)view;
@end

// The window's commands of the menu bar, each with its tag (webshell_command_*): they travel the
// responder chain to the key window's web view. Undo, Redo, Reload, Close and Quit keep AppKit's
// own actions and carry their command's tag too: backend.mm gives every item with a tag its
// command's key from the core's table.
enum : NSInteger {
  webshell_command_back = 1,
  webshell_command_forward,
  webshell_command_reload,
  webshell_command_reload_from_network,
  webshell_command_toggle_full_screen,
  webshell_command_find,
  webshell_command_find_next,
  webshell_command_find_previous,
  webshell_command_print,
  webshell_command_undo,
  webshell_command_redo,
  webshell_command_close_window,
  webshell_command_quit,
};

// What the user asked to save from the web view's context menu (webshell_web_view's on_menu_save).
enum : NSInteger { webshell_save_link = 1, webshell_save_image, webshell_save_media };

// The window's web view. Reload (the View menu, ⌘R) goes to `on_reload`, which decides (on the
// error page it loads the failed address again); reload_page is the web view's own reload. The
// window's commands (run_command: with the menu item's tag) go to `on_command`. The context menu
// opening goes to `on_menu_open`, and its own download items (Download Image, Download Linked File,
// Download Media) to `on_menu_save` instead of WebKit, which would start them as the page's.
// Key equivalents go to `on_key` twice: before the page sees them (`left_by_page` NO: YES when the
// shell takes the key at once), and once WebKit hands one back that the page left (YES: YES when
// the shell ran its command).
@interface webshell_web_view : WKWebView
@property(nonatomic, copy, nullable) BOOL (^on_key)(NSEvent* event, BOOL left_by_page);
@property(nonatomic, copy, nullable) void (^on_reload)(void);
@property(nonatomic, copy, nullable) void (^on_command)(NSInteger command);
@property(nonatomic, copy, nullable) void (^on_menu_open)(void);
@property(nonatomic, copy, nullable) void (^on_menu_save)(NSInteger what);
- (void)reload_page;
// Action of the menu bar's window commands: the sender's tag names the command.
- (void)run_command:(nullable id)sender;
// Action of the context menu's download items that replace WebKit's.
- (void)save_from_menu:(nullable id)sender;
@end

// ------------------------------------------------------------------------------------------------
// Comforts (comfort_objects.mm).

// The find bar, over the top right corner of the web view so that the page keeps its size: a
// search field, the match count, Previous, Next and Done. What is typed goes to the field, never
// to the page; its text changing goes to `on_text`, Enter and Shift+Enter to `on_step` (YES:
// the match before), Escape and Done to `on_close`.
@interface webshell_find_bar : NSStackView <NSSearchFieldDelegate>
@property(nonatomic, copy, nullable) void (^on_text)(NSString* text);
@property(nonatomic, copy, nullable) void (^on_step)(BOOL previous);
@property(nonatomic, copy, nullable) void (^on_close)(void);
// A hidden bar placed in `container`'s top right corner.
- (instancetype)initInContainer:(NSView*)container;
// Shows the bar with its text selected and the keyboard in it; hides it and empties its text.
- (void)show;
- (void)hide;
- (void)show_count:(NSString*)text;
@end

// The download notices: a column of rows over the bottom right corner of the web view. Each row
// has the notice's text, a progress bar while the download runs (`fraction` below 0: its size is
// not known), and once it has ended a close button (to `on_dismiss`) and, for a finished one, Show
// in Finder (to `on_folder`).
@interface webshell_download_list : NSStackView
@property(nonatomic, copy, nullable) void (^on_folder)(uint64_t download);
@property(nonatomic, copy, nullable) void (^on_dismiss)(uint64_t download);
- (instancetype)initInContainer:(NSView*)container;
- (void)show:(uint64_t)download
        text:(NSString*)text
     running:(BOOL)running
    fraction:(double)fraction
      failed:(BOOL)failed
      folder:(BOOL)folder;
- (void)remove:(uint64_t)download;
@end

// Prints `view` through the print panel, a sheet of its window, offering `title` as the name of
// a PDF saved from there; `done` follows once the panel and the printing have ended (printed or
// not). Without a window nothing is printed and `done` follows at once.
void webshell_print(WKWebView* view, NSString* title, void (^done)(void));

// The channel of what the user right-clicked (the shell's script world of every frame): each
// message's link, image and media addresses go to `on_target` (empty where the message has none).
@interface webshell_menu_target_handler : NSObject <WKScriptMessageHandler>
@property(nonatomic, copy, nullable) void (^on_target)(NSString* link, NSString* image, NSString* media);
@end

// A message handler that hands every message's frame to `on_message` (for channels without an
// answer, whose body does not matter).
@interface webshell_signal_handler : NSObject <WKScriptMessageHandler>
@property(nonatomic, copy, nullable) void (^on_message)(BOOL main_frame);
@end

// Reply to one bridge message: a value (resolves the page's promise) or an error text (rejects it).
typedef void (^webshell_reply_block)(id _Nullable reply, NSString* _Nullable error_message);

// The bridge's message channel. Hands every message to `on_message` with what WebKit tells of its
// sender: whether it came from the main frame, and that frame's origin (nil when the frame's
// request does not have its security origin); the core judges it. The reply handler of
// WKScriptMessageHandlerWithReply (macOS 11) carries the answer back to the very document that
// posted the message, and WebKit drops it if that document has gone. The older road,
// evaluateJavaScript on the web view, runs in whatever document is current when the answer is
// ready, so a reply could reach a page of another origin that navigated in meanwhile: the shell
// therefore requires macOS 11 (as Apple silicon does anyway) rather than fall back to it. These
// declarations carry no availability mark of their own on purpose: built for a deployment target
// below 11, their implementations fail the availability check instead of passing the question on.
@interface webshell_message_handler : NSObject <WKScriptMessageHandlerWithReply>
@property(nonatomic, copy, nullable) void (^on_message)
    (BOOL main_frame, NSString* _Nullable frame_origin, id _Nullable body, webshell_reply_block reply);
@end

// The pages' own dialogs: alert, confirm and prompt as sheets on the web view's window, and the
// open panel for file inputs. Sheets, not modal loops: the event loop keeps running meanwhile.
//
// New-window requests (target=_blank, window.open) go to `open_new_window` with their address,
// what WebKit tells of the user's part (`gesture`: a link or form activated, which a page's script
// can also do, or a window.open that WebKit let through, which with the configuration's
// javaScriptCanOpenWindowsAutomatically off it does only while handling a user gesture; the core
// decides whether that counts), whether a script asked (not a link the user followed), whether it
// asked for a size, the origin of the frame that asked, and the configuration WebKit made for the
// new view: it returns the new (popup) view made with that configuration, or nil when nothing opens
// here.
@interface webshell_ui_delegate : NSObject <WKUIDelegate>
@property(nonatomic, copy, nullable) WKWebView* _Nullable (^open_new_window)
    (NSURL* _Nullable target, BOOL gesture, BOOL scripted, BOOL sized, NSString* _Nullable source_origin,
     WKWebViewConfiguration* configuration);
// The page closed its own window (window.close()).
@property(nonatomic, copy, nullable) void (^on_page_closed)(void);
// Whether the user sees a dialog of the page (`kind` 0: alert, 1: confirm, 2: prompt); one not
// shown is answered at once as cancelled.
@property(nonatomic, copy, nullable) BOOL (^may_show)(NSInteger kind);
// A frame asks for the camera, the microphone or both (macOS 12 and later): `ask_media` gets the
// frame's origin and what it asks for, and calls `decide` exactly once with the answer. Without it
// every request is refused.
@property(nonatomic, copy, nullable) void (^ask_media)
    (NSString* origin, BOOL camera, BOOL microphone, void (^decide)(BOOL allowed));
// Every answer WebKit waits for (a dialog's, the open panel's, a camera or microphone request's)
// is held from the request until it is given: `cancel` gives it as cancelled, and `settle:` with
// the returned token tells whether it is still to be given (then the caller gives it; once only).
// cancel_pending gives every one still held as cancelled: the window closes or the program ends,
// and WebKit must have each of its completion handlers called exactly once.
- (id)hold:(void (^)(void))cancel;
- (BOOL)settle:(id)token;
- (void)cancel_pending;
@end

// The user's Downloads folder as the system names it (whether it exists is the core's question),
// and the user's Application Support folder (the application's container's, inside a sandbox).
NSString* _Nullable webshell_downloads_folder(void);
NSString* _Nullable webshell_application_support_folder(void);

// Downloads (downloads.mm): one saver for the whole application, the delegate of every download.
// It reports what WebKit tells to the blocks, each download by the number the core's tracker gave
// it, and carries out what the tracker asks. A download a navigation became reaches it unnumbered:
// `started` numbers it (0: it is cancelled). The shell's own downloads are numbered before they
// start and handed over with adopt:number:.
API_AVAILABLE(macos(11.3))
@interface webshell_download_saver : NSObject <WKDownloadDelegate>
@property(nonatomic, copy, nullable) uint64_t (^started)(WKWebView* _Nullable view, NSURL* _Nullable url);
// WebKit asks where the download goes (answered with write:to: or cancel_download:).
@property(nonatomic, copy, nullable) void (^destination_asked)(uint64_t download, NSString* suggested);
// The save panel closed: the chosen file (nil: none), and whether the user agreed to replace it.
@property(nonatomic, copy, nullable) void (^answered)
    (uint64_t download, NSString* _Nullable path, BOOL replace);
@property(nonatomic, copy, nullable) void (^progress)(uint64_t download, int64_t received, int64_t total);
// Why it failed (nil: it was cancelled); `finished` follows.
@property(nonatomic, copy, nullable) void (^failed)(uint64_t download, NSString* _Nullable why);
@property(nonatomic, copy, nullable) void (^finished)(uint64_t download);
// Takes `download` as number `number` (0: cancels it).
- (void)adopt:(WKDownload*)download number:(uint64_t)number;
// Shows the save panel for `number` as a sheet of `window`, in `folder`, offering `name`.
- (void)ask:(uint64_t)number in:(NSWindow*)window folder:(NSString*)folder name:(NSString*)name;
// Closes that panel; its answer is still reported.
- (void)close_panel:(uint64_t)number;
// WebKit writes download `number` to `path`.
- (void)write:(uint64_t)number to:(NSString*)path;
// Cancels download `number` and forgets it.
- (void)cancel_download:(uint64_t)number;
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
