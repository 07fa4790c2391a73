// The web view's side of the macOS backend: what WebKit tells of navigations, loads and messages
// (reported to backend.mm, which asks the core), the pages' own dialogs, and the configuration
// that ties them together.
#import "cocoa_objects.h"

namespace {

// Context pointer that marks our own key-value observations.
char k_url_observation = 0;

// The domain of WebKit's own load errors; its header declaration belongs to the legacy WebView
// API, so the name is spelled here. Code 102: the load was interrupted by a policy decision (a
// navigation the shell refused, a response that became a download).
NSString* const k_webkit_error_domain = @"WebKitErrorDomain";
constexpr NSInteger k_frame_load_interrupted_by_policy_change = 102;

// The identifiers of WebKit's own download items in a context menu. No public header declares
// them (WebKit keeps them private); their values are these plain strings.
NSString* const k_menu_download_linked_file = @"WKMenuItemIdentifierDownloadLinkedFile";
NSString* const k_menu_download_image = @"WKMenuItemIdentifierDownloadImage";
NSString* const k_menu_download_media = @"WKMenuItemIdentifierDownloadMedia";

// A load that did not fail on its own: cancelled (another load replaced it, the user stopped it),
// interrupted by a policy decision, or ended with the web content process, which
// webViewWebContentProcessDidTerminate: handles.
BOOL ignored_failure(NSError* error) {
  if ([error.domain isEqualToString:NSURLErrorDomain]) return error.code == NSURLErrorCancelled;
  if ([error.domain isEqualToString:k_webkit_error_domain]) {
    return error.code == k_frame_load_interrupted_by_policy_change;
  }
  if ([error.domain isEqualToString:WKErrorDomain]) return error.code == WKErrorWebContentProcessTerminated;
  return NO;
}

// The port a URL of `scheme` has when it names none (WebKit reports those as 0).
NSInteger default_port(NSString* scheme) {
  if ([scheme isEqualToString:@"http"]) return 80;
  if ([scheme isEqualToString:@"https"]) return 443;
  return 0;
}

// True when `url` has the origin (scheme, host, port) of `origin`. Default ports count as given.
BOOL url_has_origin(NSURL* url, WKSecurityOrigin* origin) {
  NSString* scheme = url.scheme.lowercaseString;
  if (scheme == nil || ![scheme isEqualToString:origin.protocol.lowercaseString]) return NO;
  NSString* host = url.host;
  if (host == nil) host = @"";
  if ([host caseInsensitiveCompare:origin.host] != NSOrderedSame) return NO;
  NSNumber* port = url.port;
  const NSInteger given = port != nil ? port.integerValue : 0;
  const NSInteger fallback = default_port(scheme);
  return (given == fallback ? 0 : given) == (origin.port == fallback ? 0 : origin.port);
}

}  // namespace

NSString* webshell_origin_text(WKSecurityOrigin* origin) {
  NSString* scheme = origin.protocol.lowercaseString;
  NSString* text = [NSString stringWithFormat:@"%@://%@", scheme, origin.host.lowercaseString];
  if (origin.port != 0 && origin.port != default_port(scheme)) {
    text = [text stringByAppendingFormat:@":%ld", static_cast<long>(origin.port)];
  }
  return text;
}

// ------------------------------------------------------------------------------------------------

@implementation webshell_navigation_tracker {
  WKWebView* _observed;
  // The navigation that shows the error page; its commit is reported as the error page.
  WKNavigation* _error_navigation;
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(enum WKNavigationActionPolicy))decisionHandler {
  (void)webView;
  // What WebKit tells of the user's part: a link followed or a form submitted (the core decides
  // whether it counts as the user's; a page's script can do either).
  const WKNavigationType type = navigationAction.navigationType;
  const BOOL activated = type == WKNavigationTypeLinkActivated || type == WKNavigationTypeFormSubmitted;
  WKFrameInfo* target = navigationAction.targetFrame;
  const BOOL main_frame = target == nil || target.isMainFrame;
  BOOL (^decide)(NSURL* _Nullable, BOOL, BOOL) = self.decide_navigation;
  if (decide == nil || !decide(navigationAction.request.URL, activated, main_frame)) {
    decisionHandler(WKNavigationActionPolicyCancel);
    return;
  }
  if (@available(macOS 11.3, *)) {
    if (navigationAction.shouldPerformDownload) {
      // <a download>: the frame that started it is known.
      WKFrameInfo* source = navigationAction.sourceFrame;
      BOOL (^download)(NSURL* _Nullable, NSInteger, NSInteger, NSString* _Nullable) = self.decide_download;
      const BOOL allowed = self.download_delegate != nil && download != nil &&
                           download(navigationAction.request.URL, source.isMainFrame ? 1 : 0,
                                    activated ? 1 : 0, webshell_origin_text(source.securityOrigin));
      decisionHandler(allowed ? WKNavigationActionPolicyDownload : WKNavigationActionPolicyCancel);
      return;
    }
  }
  decisionHandler(WKNavigationActionPolicyAllow);
}

// A response the window cannot show, or an attachment, becomes a download when allowed; before
// macOS 11.3 nothing is downloaded.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(enum WKNavigationResponsePolicy))decisionHandler {
  (void)webView;
  NSURLResponse* response = navigationResponse.response;
  NSString* disposition = nil;
  if ([response isKindOfClass:[NSHTTPURLResponse class]]) {
    disposition = [static_cast<NSHTTPURLResponse*>(response) valueForHTTPHeaderField:@"Content-Disposition"];
  }
  BOOL (^becomes)(BOOL, NSString* _Nullable) = self.becomes_download;
  const BOOL shows = navigationResponse.canShowMIMEType;
  if (becomes != nil ? !becomes(shows, disposition) : shows) {
    void (^on_response)(NSURL* _Nullable, BOOL) = self.on_response;
    if (on_response != nil) on_response(response.URL, navigationResponse.isForMainFrame);
    decisionHandler(WKNavigationResponsePolicyAllow);
    return;
  }
  if (@available(macOS 11.3, *)) {
    BOOL (^download)(NSURL* _Nullable, NSInteger, NSInteger, NSString* _Nullable) = self.decide_download;
    const BOOL allowed = self.download_delegate != nil && download != nil &&
                         download(response.URL, navigationResponse.isForMainFrame ? 1 : 0, -1, nil);
    decisionHandler(allowed ? WKNavigationResponsePolicyDownload : WKNavigationResponsePolicyCancel);
    return;
  }
  decisionHandler(WKNavigationResponsePolicyCancel);
}

- (void)webView:(WKWebView*)webView
     navigationAction:(WKNavigationAction*)navigationAction
    didBecomeDownload:(WKDownload*)download API_AVAILABLE(macos(11.3)) {
  (void)webView;
  (void)navigationAction;
  download.delegate = self.download_delegate;
}

- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download API_AVAILABLE(macos(11.3)) {
  (void)webView;
  (void)navigationResponse;
  download.delegate = self.download_delegate;
}

- (void)observe:(WKWebView*)view {
  [self stop_observing];
  _observed = view;
  [view addObserver:self forKeyPath:@"URL" options:NSKeyValueObservingOptionNew context:&k_url_observation];
}

- (void)stop_observing {
  if (_observed != nil) [_observed removeObserver:self forKeyPath:@"URL" context:&k_url_observation];
  _observed = nil;
}

- (void)webView:(WKWebView*)webView didStartProvisionalNavigation:(null_unspecified WKNavigation*)navigation {
  (void)webView;
  (void)navigation;
  void (^on_started)(void) = self.on_started;
  if (on_started != nil) on_started();
}

- (void)webView:(WKWebView*)webView didCommitNavigation:(null_unspecified WKNavigation*)navigation {
  const BOOL error_page = navigation != nil && navigation == _error_navigation;
  _error_navigation = nil;
  void (^on_committed)(NSURL* _Nullable, BOOL) = self.on_committed;
  if (on_committed != nil) on_committed(webView.URL, error_page);
}

- (void)webView:(WKWebView*)webView didFinishNavigation:(null_unspecified WKNavigation*)navigation {
  (void)webView;
  (void)navigation;
  void (^on_finished)(void) = self.on_finished;
  if (on_finished != nil) on_finished();
}

// Reports a failed load of the main frame (nested frames fail on their own, inside the page). The
// error page failing in turn is not reported: that would show it again, endlessly.
- (void)report_failure:(NSError*)error of:(null_unspecified WKNavigation*)navigation in:(WKWebView*)view {
  const BOOL error_page = navigation != nil && navigation == _error_navigation;
  if (error_page) _error_navigation = nil;
  void (^on_failed)(NSError*, NSURL* _Nullable) = self.on_failed;
  if (error_page || on_failed == nil || ignored_failure(error)) return;
  id failing = [error.userInfo objectForKey:NSURLErrorFailingURLErrorKey];
  NSURL* address = [failing isKindOfClass:[NSURL class]] ? static_cast<NSURL*>(failing) : view.URL;
  on_failed(error, address);
}

- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(null_unspecified WKNavigation*)navigation
                       withError:(NSError*)error {
  [self report_failure:error of:navigation in:webView];
}

// A committed document whose load failed later (the connection dropped halfway).
- (void)webView:(WKWebView*)webView
    didFailNavigation:(null_unspecified WKNavigation*)navigation
            withError:(NSError*)error {
  [self report_failure:error of:navigation in:webView];
}

- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  (void)webView;
  _error_navigation = nil;
  void (^on_process_ended)(void) = self.on_process_ended;
  if (on_process_ended != nil) on_process_ended();
}

- (void)show_error_page:(NSString*)html in:(WKWebView*)view {
  // Without a base URL the document is about:blank with an opaque origin. With the failed address
  // as its base it would have that address's origin.
  _error_navigation = [view loadHTMLString:html baseURL:nil];
}

- (void)observeValueForKeyPath:(nullable NSString*)keyPath
                      ofObject:(nullable id)object
                        change:(nullable NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(nullable void*)context {
  if (context != &k_url_observation) {
    [super observeValueForKeyPath:keyPath ofObject:object change:change context:context];
    return;
  }
  void (^on_address_changed)(NSURL* _Nullable) = self.on_address_changed;
  if (on_address_changed != nil) on_address_changed(_observed.URL);
}

@end

// ------------------------------------------------------------------------------------------------

@implementation webshell_web_view {
  // The key equivalent last offered to the page: WebKit sends the same event through the
  // application again when the page leaves it, and it comes back here.
  NSEvent* _offered;
}

// The page gets each key equivalent first: WebKit's own performKeyEquivalent: sends it to the page
// (when the web view has the keyboard) and, once the page has left it, sends it again, which runs
// the shell's command. What the shell does not bind goes to WebKit and the menus as before.
- (BOOL)performKeyEquivalent:(NSEvent*)event {
  BOOL (^on_key)(NSEvent*, BOOL) = self.on_key;
  if (on_key == nil || event.type != NSEventTypeKeyDown) return [super performKeyEquivalent:event];
  if (event == _offered) {
    _offered = nil;
    return on_key(event, YES) ? YES : [super performKeyEquivalent:event];
  }
  if (on_key(event, NO)) return YES;
  _offered = event;
  const BOOL taken = [super performKeyEquivalent:event];
  // Not offered to the page after all (the web view does not have the keyboard): the menus take it.
  if (!taken) _offered = nil;
  return taken;
}

- (void)reload:(nullable id)sender {
  (void)sender;
  void (^on_reload)(void) = self.on_reload;
  if (on_reload != nil) {
    on_reload();
  } else {
    [self reload_page];
  }
}

- (void)reload_page {
  [super reload:nil];
}

- (void)run_command:(nullable id)sender {
  void (^on_command)(NSInteger) = self.on_command;
  if (on_command != nil && [sender isKindOfClass:[NSMenuItem class]])
    on_command(static_cast<NSMenuItem*>(sender).tag);
}

- (void)save_from_menu:(nullable id)sender {
  void (^on_menu_save)(NSInteger) = self.on_menu_save;
  if (on_menu_save != nil && [sender isKindOfClass:[NSMenuItem class]]) {
    on_menu_save(static_cast<NSMenuItem*>(sender).tag);
  }
}

// WebKit's own download items would start the download as the page's (and, for another origin's
// image, one the page did not ask for); the shell's save it as the user's.
- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event {
  [super willOpenMenu:menu withEvent:event];
  void (^on_menu_open)(void) = self.on_menu_open;
  if (on_menu_open != nil) on_menu_open();
  if (self.on_menu_save == nil) return;
  for (NSMenuItem* item in menu.itemArray) {
    NSString* identifier = item.identifier;
    NSInteger what = 0;
    if ([identifier isEqualToString:k_menu_download_linked_file]) {
      what = webshell_save_link;
    } else if ([identifier isEqualToString:k_menu_download_image]) {
      what = webshell_save_image;
    } else if ([identifier isEqualToString:k_menu_download_media]) {
      what = webshell_save_media;
    }
    if (what == 0) continue;
    item.target = self;
    item.action = @selector(save_from_menu:);
    item.tag = what;
  }
}

@end

// ------------------------------------------------------------------------------------------------

@implementation webshell_message_handler

- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id _Nullable reply, NSString* _Nullable errorMessage))replyHandler {
  (void)userContentController;
  void (^on_message)(BOOL, NSString* _Nullable, id _Nullable, webshell_reply_block) = self.on_message;
  if (on_message == nil) {
    // An answer without content: the reply handler must be called exactly once.
    replyHandler(nil, nil);
    return;
  }
  WKFrameInfo* frame = message.frameInfo;
  // The frame's origin, when its request agrees with it (nothing is known of the rest).
  NSURL* requested = frame.request.URL;
  NSString* origin = nil;
  if (requested == nil || url_has_origin(requested, frame.securityOrigin)) {
    origin = webshell_origin_text(frame.securityOrigin);
  }
  on_message(frame.isMainFrame, origin, message.body, replyHandler);
}

@end

// ------------------------------------------------------------------------------------------------

namespace {

// The page's origin as a user reads it, for the dialog's title.
NSString* origin_label(WKFrameInfo* frame) {
  WKSecurityOrigin* origin = frame.securityOrigin;
  return origin.host.length > 0 ? origin.host : origin.protocol;
}

// A dialog named after the page's origin, so that a page cannot pass it off as the system's.
NSAlert* page_alert(NSString* message, WKFrameInfo* frame) {
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = [origin_label(frame) stringByAppendingString:@" says"];
  alert.informativeText = message;
  return alert;
}

// Shows `alert` as a sheet of the web view's window; a web view without a window answers at once.
void present(NSAlert* alert, WKWebView* view, void (^done)(NSModalResponse)) {
  NSWindow* window = view.window;
  if (window == nil) {
    done(NSModalResponseCancel);
    return;
  }
  [alert beginSheetModalForWindow:window completionHandler:done];
}

}  // namespace

// One answer WebKit waits for: `cancel` gives it as cancelled, unless the sheet gave it first.
@interface webshell_pending_answer : NSObject
@property(nonatomic, copy, nullable) void (^cancel)(void);
@end

@implementation webshell_pending_answer
@end

@implementation webshell_ui_delegate {
  NSMutableArray<webshell_pending_answer*>* _pending;
}

- (id)hold:(void (^)(void))cancel {
  if (_pending == nil) _pending = [NSMutableArray array];
  webshell_pending_answer* entry = [[webshell_pending_answer alloc] init];
  entry.cancel = cancel;
  [_pending addObject:entry];
  return entry;
}

- (BOOL)settle:(id)token {
  if (_pending == nil || ![_pending containsObject:token]) return NO;
  [_pending removeObject:token];
  return YES;
}

- (void)cancel_pending {
  NSArray<webshell_pending_answer*>* pending = _pending;
  _pending = nil;
  for (webshell_pending_answer* entry in pending) {
    void (^cancel)(void) = entry.cancel;
    entry.cancel = nil;
    if (cancel != nil) cancel();
  }
}

- (nullable WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures {
  (void)webView;
  WKWebView* _Nullable (^open)(NSURL* _Nullable, BOOL, BOOL, BOOL, NSString* _Nullable,
                               WKWebViewConfiguration*) = self.open_new_window;
  if (open == nil) return nil;
  const WKNavigationType type = navigationAction.navigationType;
  const BOOL scripted = type != WKNavigationTypeLinkActivated;
  // window.open comes as "other", and only on a user gesture (see the configuration).
  const BOOL gesture = type == WKNavigationTypeLinkActivated || type == WKNavigationTypeFormSubmitted ||
                       type == WKNavigationTypeOther;
  const BOOL sized = windowFeatures.width != nil && windowFeatures.height != nil;
  // The frame that asked: a frame of another origin opens no popup.
  NSString* source = webshell_origin_text(navigationAction.sourceFrame.securityOrigin);
  return open(navigationAction.request.URL, gesture, scripted, sized, source, configuration);
}

- (void)webViewDidClose:(WKWebView*)webView {
  (void)webView;
  void (^closed)(void) = self.on_page_closed;
  if (closed != nil) closed();
}

- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler {
  if (self.may_show != nil && !self.may_show(0)) {
    completionHandler();
    return;
  }
  NSAlert* alert = page_alert(message, frame);
  [alert addButtonWithTitle:@"OK"];
  id token = [self hold:^{
    completionHandler();
  }];
  present(alert, webView, ^(NSModalResponse response) {
    (void)response;
    if ([self settle:token]) completionHandler();
  });
}

- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL result))completionHandler {
  if (self.may_show != nil && !self.may_show(1)) {
    completionHandler(NO);
    return;
  }
  NSAlert* alert = page_alert(message, frame);
  [alert addButtonWithTitle:@"OK"];
  [alert addButtonWithTitle:@"Cancel"];
  id token = [self hold:^{
    completionHandler(NO);
  }];
  present(alert, webView, ^(NSModalResponse response) {
    if ([self settle:token]) completionHandler(response == NSAlertFirstButtonReturn);
  });
}

- (void)webView:(WKWebView*)webView
    runJavaScriptTextInputPanelWithPrompt:(NSString*)prompt
                              defaultText:(nullable NSString*)defaultText
                         initiatedByFrame:(WKFrameInfo*)frame
                        completionHandler:(void (^)(NSString* _Nullable result))completionHandler {
  if (self.may_show != nil && !self.may_show(2)) {
    completionHandler(nil);
    return;
  }
  NSAlert* alert = page_alert(prompt, frame);
  [alert addButtonWithTitle:@"OK"];
  [alert addButtonWithTitle:@"Cancel"];
  NSTextField* field = [[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 320, 24)];
  NSString* initial = @"";
  if (defaultText != nil) initial = defaultText;
  field.stringValue = initial;
  alert.accessoryView = field;
  alert.window.initialFirstResponder = field;
  id token = [self hold:^{
    completionHandler(nil);
  }];
  present(alert, webView, ^(NSModalResponse response) {
    // Cancel answers null to the page, OK the text (possibly empty).
    if ([self settle:token])
      completionHandler(response == NSAlertFirstButtonReturn ? field.stringValue : nil);
  });
}

- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* _Nullable URLs))completionHandler {
  (void)frame;
  NSWindow* window = webView.window;
  if (window == nil) {
    completionHandler(nil);
    return;
  }
  NSOpenPanel* panel = [NSOpenPanel openPanel];
  panel.canChooseFiles = YES;
  panel.canChooseDirectories = parameters.allowsDirectories;
  panel.allowsMultipleSelection = parameters.allowsMultipleSelection;
  id token = [self hold:^{
    completionHandler(nil);
  }];
  // The panel holds the handler, and the handler the panel, until the sheet ends: then AppKit
  // releases the handler and the cycle with it.
  [panel beginSheetModalForWindow:window
                completionHandler:^(NSModalResponse response) {
                  NSArray<NSURL*>* _Nullable chosen = response == NSModalResponseOK ? panel.URLs : nil;
                  if ([self settle:token]) completionHandler(chosen);
                }];
}

- (void)webView:(WKWebView*)webView
    requestMediaCapturePermissionForOrigin:(WKSecurityOrigin*)origin
                          initiatedByFrame:(WKFrameInfo*)frame
                                      type:(WKMediaCaptureType)type
                           decisionHandler:(void (^)(WKPermissionDecision decision))decisionHandler
    API_AVAILABLE(macos(12.0)) {
  (void)webView;
  // `origin` is the top-level document's; the frame that asks is judged by its own.
  (void)origin;
  void (^ask)(NSString*, BOOL, BOOL, void (^)(BOOL)) = self.ask_media;
  if (ask == nil) {
    decisionHandler(WKPermissionDecisionDeny);
    return;
  }
  id token = [self hold:^{
    decisionHandler(WKPermissionDecisionDeny);
  }];
  // WebKit's own prompt is never left to decide: every answer is the shell's.
  ask(webshell_origin_text(frame.securityOrigin), type != WKMediaCaptureTypeMicrophone,
      type != WKMediaCaptureTypeCamera, ^(BOOL allowed) {
        if ([self settle:token])
          decisionHandler(allowed ? WKPermissionDecisionGrant : WKPermissionDecisionDeny);
      });
}

@end

// ------------------------------------------------------------------------------------------------

WKWebViewConfiguration* webshell_configuration(NSArray<WKUserScript*>* scripts, NSString* channel,
                                               webshell_message_handler* handler, NSString* asset_scheme,
                                               id<WKURLSchemeHandler> asset_handler) {
  // One content controller per web view, so the handler knows which web view a message came from.
  WKUserContentController* content = [[WKUserContentController alloc] init];
  for (WKUserScript* script in scripts) [content addUserScript:script];
  // The page's own world: the global script interface runs there, and posts from there.
  [content addScriptMessageHandlerWithReply:handler contentWorld:WKContentWorld.pageWorld name:channel];

  WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
  configuration.userContentController = content;
  // window.open without a user gesture opens nothing (WebKit's default on macOS lets it); the
  // Fullscreen API works for elements, so that a video's full-screen button does.
  configuration.preferences.javaScriptCanOpenWindowsAutomatically = NO;
  if (@available(macOS 12.3, *)) configuration.preferences.elementFullscreenEnabled = YES;
  // Cookies, storage and cache on disk, in the application's own container.
  configuration.websiteDataStore = [WKWebsiteDataStore defaultDataStore];
  [configuration setURLSchemeHandler:asset_handler forURLScheme:asset_scheme];
  return configuration;
}

void webshell_detach_channel(WKWebView* view, NSString* channel) {
  // The configuration is a copy, but it shares the content controller with the web view.
  [view.configuration.userContentController removeScriptMessageHandlerForName:channel
                                                                 contentWorld:WKContentWorld.pageWorld];
}
