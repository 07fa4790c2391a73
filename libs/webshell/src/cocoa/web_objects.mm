// The web view's side of the macOS backend: which document it shows, who may post to the bridge,
// failed loads and crashes, the pages' own dialogs, and the configuration that ties them together.
#import "cocoa_objects.h"

namespace {

// Context pointer that marks our own key-value observations.
char k_url_observation = 0;

// The domain of WebKit's own load errors; its header declaration belongs to the legacy WebView
// API, so the name is spelled here. Code 102: the load was interrupted by a policy decision (a
// navigation the shell refused, a response that became a download).
NSString* const k_webkit_error_domain = @"WebKitErrorDomain";
constexpr NSInteger k_frame_load_interrupted_by_policy_change = 102;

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

NSInteger effective_port(NSInteger port, NSString* scheme) {
  return port == default_port(scheme) ? 0 : port;
}

// True when two URLs share scheme, host and port: a same-document navigation never changes these.
BOOL same_origin(NSURL* a, NSURL* b) {
  NSString* scheme_a = a.scheme.lowercaseString;
  NSString* scheme_b = b.scheme.lowercaseString;
  if (scheme_a == nil || scheme_b == nil || ![scheme_a isEqualToString:scheme_b]) return NO;
  NSString* host_a = a.host;
  NSString* host_b = b.host;
  if ((host_a == nil) != (host_b == nil)) return NO;
  if (host_a != nil && host_b != nil && [host_a caseInsensitiveCompare:host_b] != NSOrderedSame) return NO;
  NSNumber* port_a = a.port;
  NSNumber* port_b = b.port;
  return effective_port(port_a ? port_a.integerValue : 0, scheme_a) ==
         effective_port(port_b ? port_b.integerValue : 0, scheme_b);
}

}  // namespace

BOOL webshell_url_has_origin(NSURL* url, WKSecurityOrigin* origin) {
  NSString* scheme = url.scheme.lowercaseString;
  if (scheme == nil || ![scheme isEqualToString:origin.protocol.lowercaseString]) return NO;
  NSString* host = url.host;
  if (host == nil) host = @"";
  if ([host caseInsensitiveCompare:origin.host] != NSOrderedSame) return NO;
  NSNumber* port = url.port;
  return effective_port(port ? port.integerValue : 0, scheme) == effective_port(origin.port, scheme);
}

// ------------------------------------------------------------------------------------------------

@implementation webshell_navigation_tracker {
  NSURL* _committed;
  BOOL _committed_local;
  WKWebView* _observed;
  // A navigation has started and not yet committed or failed: the web view's URL property already
  // shows its target, which is not the document that posts messages.
  BOOL _provisional;
  // The main-frame navigation allowed last goes to a local document.
  BOOL _next_local;
  // The last link the user followed inside a nested frame: a download it leads to is the user's.
  NSURL* _frame_link;
  // The navigation that shows the error page; its commit is not a document the bridge may hear.
  WKNavigation* _error_navigation;
}

- (nullable NSURL*)committed_url {
  return _committed;
}

- (BOOL)committed_local {
  return _committed_local;
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(enum WKNavigationActionPolicy))decisionHandler {
  (void)webView;
  enum webshell_navigation_verdict (^judge)(NSURL* _Nullable, BOOL, BOOL) = self.judge;
  const BOOL link_activated = navigationAction.navigationType == WKNavigationTypeLinkActivated;
  const enum webshell_navigation_verdict verdict =
      judge != nil ? judge(navigationAction.request.URL, _committed_local, link_activated)
                   : webshell_navigation_remote;
  if (verdict == webshell_navigation_refused) {
    decisionHandler(WKNavigationActionPolicyCancel);
    return;
  }
  WKFrameInfo* target = navigationAction.targetFrame;
  if (target != nil && !target.isMainFrame && link_activated) _frame_link = navigationAction.request.URL;
  if (@available(macOS 11.3, *)) {
    if (navigationAction.shouldPerformDownload) {
      // <a download>: a frame can only download its own origin's addresses (or ones it made), so
      // its origin is the one to judge; a frame of another origin needs the user's click.
      WKFrameInfo* source = navigationAction.sourceFrame;
      const BOOL allowed =
          self.download_delegate != nil &&
          (source.isMainFrame || link_activated ||
           (_committed != nil && webshell_url_has_origin(_committed, source.securityOrigin)));
      decisionHandler(allowed ? WKNavigationActionPolicyDownload : WKNavigationActionPolicyCancel);
      return;
    }
  }
  if (target == nil || target.isMainFrame) _next_local = verdict == webshell_navigation_local;
  decisionHandler(WKNavigationActionPolicyAllow);
}

// A response the window cannot show, or an attachment, becomes a download: for the window's own
// document, for a frame of the page's origin, or for a link the user followed in a frame. Anything
// else (a frame of another origin on its own), and everything before macOS 11.3, is refused.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(enum WKNavigationResponsePolicy))decisionHandler {
  (void)webView;
  NSURLResponse* response = navigationResponse.response;
  BOOL attachment = NO;
  if ([response isKindOfClass:[NSHTTPURLResponse class]]) {
    NSHTTPURLResponse* http = static_cast<NSHTTPURLResponse*>(response);
    NSString* disposition = [http valueForHTTPHeaderField:@"Content-Disposition"];
    attachment = disposition != nil && [disposition.lowercaseString hasPrefix:@"attachment"];
  }
  if (!attachment && navigationResponse.canShowMIMEType) {
    decisionHandler(WKNavigationResponsePolicyAllow);
    return;
  }
  NSURL* url = response.URL;
  NSURL* frame_link = _frame_link;
  _frame_link = nil;
  NSString* address = url != nil ? url.absoluteString : nil;
  NSString* link_address = frame_link != nil ? frame_link.absoluteString : nil;
  BOOL allowed = navigationResponse.isForMainFrame ||
                 (url != nil && _committed != nil && same_origin(url, _committed)) ||
                 (address != nil && link_address != nil && [address isEqualToString:link_address]);
  if (@available(macOS 11.3, *)) {
    decisionHandler(allowed && self.download_delegate != nil ? WKNavigationResponsePolicyDownload
                                                             : WKNavigationResponsePolicyCancel);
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
  _provisional = YES;
}

- (void)webView:(WKWebView*)webView didCommitNavigation:(null_unspecified WKNavigation*)navigation {
  _provisional = NO;
  const BOOL error_page = navigation != nil && navigation == _error_navigation;
  _error_navigation = nil;
  // The error page has an opaque origin; judged by no URL at all, every message from it is refused.
  _committed = error_page ? nil : webView.URL;
  _committed_local = error_page ? NO : _next_local;
  _next_local = NO;
  void (^on_committed)(BOOL) = self.on_committed;
  if (on_committed != nil) on_committed(error_page);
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
  _provisional = NO;
  _next_local = NO;
  [self report_failure:error of:navigation in:webView];
}

// A committed document whose load failed later (the connection dropped halfway).
- (void)webView:(WKWebView*)webView
    didFailNavigation:(null_unspecified WKNavigation*)navigation
            withError:(NSError*)error {
  [self report_failure:error of:navigation in:webView];
}

// The document died with its web content process: nothing speaks for it until the next commit.
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  (void)webView;
  _committed = nil;
  _committed_local = NO;
  _provisional = NO;
  _error_navigation = nil;
  void (^on_process_ended)(void) = self.on_process_ended;
  if (on_process_ended != nil) on_process_ended();
}

- (void)show_error_page:(NSString*)html in:(WKWebView*)view {
  // Without a base URL the document is about:blank with an opaque origin. With the failed address
  // as its base it would have that address's origin, and the bridge would take it for that page.
  _error_navigation = [view loadHTMLString:html baseURL:nil];
}

// Same-document navigations change the URL without a commit. They can move the path, never the
// origin, so a change to another origin is a provisional navigation's target and is ignored.
- (void)observeValueForKeyPath:(nullable NSString*)keyPath
                      ofObject:(nullable id)object
                        change:(nullable NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(nullable void*)context {
  if (context != &k_url_observation) {
    [super observeValueForKeyPath:keyPath ofObject:object change:change context:context];
    return;
  }
  NSURL* committed = _committed;
  NSURL* now = _observed.URL;
  if (_provisional || committed == nil || now == nil) return;
  if (same_origin(now, committed)) _committed = now;
}

@end

// ------------------------------------------------------------------------------------------------

@implementation webshell_web_view

- (void)reload:(nullable id)sender {
  BOOL (^on_reload)(void) = self.on_reload;
  if (on_reload != nil && on_reload()) return;
  [super reload:sender];
}

@end

// ------------------------------------------------------------------------------------------------

@implementation webshell_message_handler {
  __weak webshell_navigation_tracker* _tracker;
}

- (instancetype)initWithTracker:(webshell_navigation_tracker*)tracker {
  self = [super init];
  if (self) _tracker = tracker;
  return self;
}

- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id _Nullable reply, NSString* _Nullable errorMessage))replyHandler {
  (void)userContentController;
  WKFrameInfo* frame = message.frameInfo;
  webshell_navigation_tracker* tracker = _tracker;
  NSURL* committed = tracker ? tracker.committed_url : nil;
  void (^on_message)(NSString*, NSString*, NSString*, NSURL*, BOOL, webshell_reply_block) = self.on_message;

  // Every channel exists in nested frames too; only the top-level document carries the global
  // script interface, and only the document that is committed now is judged by its URL. A message
  // from a document on its way out (another origin than the committed one) is not. Nothing but
  // the frame and the shape of the message is looked at here.
  BOOL admitted = frame.isMainFrame && committed != nil && on_message != nil &&
                  webshell_url_has_origin(committed, frame.securityOrigin);
  NSURL* requested = frame.request.URL;
  if (admitted && requested != nil) admitted = webshell_url_has_origin(requested, frame.securityOrigin);
  id body = admitted ? message.body : nil;
  NSDictionary* fields = [body isKindOfClass:[NSDictionary class]] ? body : nil;
  id key = [fields objectForKey:@"key"];
  id origin = [fields objectForKey:@"origin"];
  id call = [fields objectForKey:@"call"];
  if (![key isKindOfClass:[NSString class]] || ![origin isKindOfClass:[NSString class]] ||
      ![call isKindOfClass:[NSString class]] || committed == nil || on_message == nil) {
    // An answer without content: the reply handler must be called exactly once.
    replyHandler(nil, nil);
    return;
  }
  on_message(key, origin, call, committed, tracker.committed_local, replyHandler);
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

@implementation webshell_ui_delegate

- (nullable WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures {
  (void)webView;
  (void)configuration;
  (void)windowFeatures;
  void (^open)(NSURL* _Nullable) = self.open_new_window;
  if (open != nil) open(navigationAction.request.URL);
  return nil;
}

- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler {
  NSAlert* alert = page_alert(message, frame);
  [alert addButtonWithTitle:@"OK"];
  present(alert, webView, ^(NSModalResponse response) {
    (void)response;
    completionHandler();
  });
}

- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL result))completionHandler {
  NSAlert* alert = page_alert(message, frame);
  [alert addButtonWithTitle:@"OK"];
  [alert addButtonWithTitle:@"Cancel"];
  present(alert, webView, ^(NSModalResponse response) {
    completionHandler(response == NSAlertFirstButtonReturn);
  });
}

- (void)webView:(WKWebView*)webView
    runJavaScriptTextInputPanelWithPrompt:(NSString*)prompt
                              defaultText:(nullable NSString*)defaultText
                         initiatedByFrame:(WKFrameInfo*)frame
                        completionHandler:(void (^)(NSString* _Nullable result))completionHandler {
  NSAlert* alert = page_alert(prompt, frame);
  [alert addButtonWithTitle:@"OK"];
  [alert addButtonWithTitle:@"Cancel"];
  NSTextField* field = [[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 320, 24)];
  NSString* initial = @"";
  if (defaultText != nil) initial = defaultText;
  field.stringValue = initial;
  alert.accessoryView = field;
  alert.window.initialFirstResponder = field;
  present(alert, webView, ^(NSModalResponse response) {
    // Cancel answers null to the page, OK the text (possibly empty).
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
  // The panel holds the handler, and the handler the panel, until the sheet ends: then AppKit
  // releases the handler and the cycle with it.
  [panel beginSheetModalForWindow:window
                completionHandler:^(NSModalResponse response) {
                  completionHandler(response == NSModalResponseOK ? panel.URLs : nil);
                }];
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
