// Check-only declarations of the WebKit API that the macOS backend uses (see kova_maccheck.h).
// Reference pages are named as in Apple's WebKit documentation: WebKit › Class › member.
#pragma once

#include "../AppKit/AppKit.h"

NS_ASSUME_NONNULL_BEGIN

@class WKWebView, WKWebViewConfiguration, WKFrameInfo, WKNavigation, WKOpenPanelParameters, WKDownload;

// WebKit › WKSecurityOrigin (macOS 10.11).
API_AVAILABLE(macos(10.11))
@interface WKSecurityOrigin : NSObject
- (instancetype)init NS_UNAVAILABLE;
@property(nonatomic, readonly, copy) NSString* protocol;  // protocol (10.11)
@property(nonatomic, readonly, copy) NSString* host;      // host (10.11)
@property(nonatomic, readonly) NSInteger port;            // port (10.11): 0 for the scheme's default
@end

// WebKit › WKFrameInfo (macOS 10.10).
API_AVAILABLE(macos(10.10))
@interface WKFrameInfo : NSObject <NSCopying>
@property(nonatomic, readonly, getter=isMainFrame) BOOL mainFrame;                    // isMainFrame (10.10)
@property(nonatomic, readonly, copy) NSURLRequest* request;                           // request (10.10)
@property(nonatomic, readonly) WKSecurityOrigin* securityOrigin API_AVAILABLE(macos(10.11));  // securityOrigin (10.11)
@end

// WebKit › WKContentWorld (macOS 11.0).
API_AVAILABLE(macos(11.0))
@interface WKContentWorld : NSObject
- (instancetype)init NS_UNAVAILABLE;
@property(class, nonatomic, readonly) WKContentWorld* pageWorld;  // page (11.0)
// defaultClient (11.0): the world of the application's own scripts, which the page's cannot see.
@property(class, nonatomic, readonly) WKContentWorld* defaultClientWorld;
@end

// WebKit › WKScriptMessage (macOS 10.10).
API_AVAILABLE(macos(10.10))
@interface WKScriptMessage : NSObject
@property(nonatomic, readonly, copy) id body;                    // body (10.10)
@property(nullable, nonatomic, readonly, weak) WKWebView* webView;  // webView (10.10)
@property(nonatomic, readonly, copy) WKFrameInfo* frameInfo;     // frameInfo (10.10)
@property(nonatomic, readonly, copy) NSString* name;             // name (10.10)
@end

@class WKUserContentController;

// WebKit › WKScriptMessageHandler (macOS 10.10).
API_AVAILABLE(macos(10.10))
@protocol WKScriptMessageHandler <NSObject>
// WebKit › WKScriptMessageHandler › userContentController(_:didReceive:) (10.10).
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message;
@end

// WebKit › WKErrorDomain (macOS 10.10) and WKError.Code (10.10).
KOVA_MACCHECK_EXTERN NSString* const WKErrorDomain API_AVAILABLE(macos(10.10));
enum WKErrorCode : NSInteger {
  WKErrorUnknown = 1,
  WKErrorWebContentProcessTerminated = 2,
  WKErrorWebViewInvalidated = 3,
  WKErrorJavaScriptExceptionOccurred = 4,
};

// WebKit › WKScriptMessageHandlerWithReply (macOS 11.0).
API_AVAILABLE(macos(11.0))
@protocol WKScriptMessageHandlerWithReply <NSObject>
// WebKit › WKScriptMessageHandlerWithReply › userContentController(_:didReceive:replyHandler:) (11.0):
// the handler must be called exactly once; an error message rejects the page's promise.
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id _Nullable reply, NSString* _Nullable errorMessage))replyHandler;
@end

// WebKit › WKUserScriptInjectionTime (macOS 10.10).
enum WKUserScriptInjectionTime : NSInteger {
  WKUserScriptInjectionTimeAtDocumentStart = 0,
  WKUserScriptInjectionTimeAtDocumentEnd = 1,
};

// WebKit › WKUserScript (macOS 10.10).
API_AVAILABLE(macos(10.10))
@interface WKUserScript : NSObject <NSCopying>
// WebKit › WKUserScript › init(source:injectionTime:forMainFrameOnly:) (10.10).
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(enum WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly;
// WebKit › WKUserScript › init(source:injectionTime:forMainFrameOnly:in:) (11.0).
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(enum WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly
                inContentWorld:(WKContentWorld*)contentWorld API_AVAILABLE(macos(11.0));
@end

// WebKit › WKUserContentController (macOS 10.10).
API_AVAILABLE(macos(10.10))
@interface WKUserContentController : NSObject
- (void)addUserScript:(WKUserScript*)userScript;  // addUserScript(_:) (10.10)
// WebKit › WKUserContentController › add(_:name:) (10.10): a handler in the page's content world.
- (void)addScriptMessageHandler:(id<WKScriptMessageHandler>)scriptMessageHandler name:(NSString*)name;
// WebKit › WKUserContentController › add(_:contentWorld:name:) (11.0): a handler in `world` only.
- (void)addScriptMessageHandler:(id<WKScriptMessageHandler>)scriptMessageHandler
                   contentWorld:(WKContentWorld*)world
                           name:(NSString*)name API_AVAILABLE(macos(11.0));
// WebKit › WKUserContentController › addScriptMessageHandler(_:contentWorld:name:) (11.0), the reply form.
- (void)addScriptMessageHandlerWithReply:(id<WKScriptMessageHandlerWithReply>)scriptMessageHandlerWithReply
                            contentWorld:(WKContentWorld*)contentWorld
                                    name:(NSString*)name API_AVAILABLE(macos(11.0));
// WebKit › WKUserContentController › removeScriptMessageHandler(forName:contentWorld:) (11.0).
- (void)removeScriptMessageHandlerForName:(NSString*)name
                             contentWorld:(WKContentWorld*)contentWorld API_AVAILABLE(macos(11.0));
@end

// WebKit › WKURLSchemeTask (macOS 10.13).
API_AVAILABLE(macos(10.13))
@protocol WKURLSchemeTask <NSObject>
@property(nonatomic, readonly, copy) NSURLRequest* request;  // request (10.13)
- (void)didReceiveResponse:(NSURLResponse*)response;         // didReceive(_:) (10.13)
- (void)didReceiveData:(NSData*)data;                        // didReceive(_:) (10.13)
- (void)didFinish;                                           // didFinish() (10.13)
- (void)didFailWithError:(NSError*)error;                    // didFailWithError(_:) (10.13)
@end

// WebKit › WKURLSchemeHandler (macOS 10.13): both methods are required.
API_AVAILABLE(macos(10.13))
@protocol WKURLSchemeHandler <NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;  // webView(_:start:)
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;   // webView(_:stop:)
@end

// WebKit › WKWebsiteDataStore (macOS 10.11).
API_AVAILABLE(macos(10.11))
@interface WKWebsiteDataStore : NSObject
- (instancetype)init NS_UNAVAILABLE;
+ (WKWebsiteDataStore*)defaultDataStore;                 // default() (10.11): persistent, per application
@property(nonatomic, readonly, getter=isPersistent) BOOL persistent;  // isPersistent (10.11)
@end

// WebKit › WKPreferences (macOS 10.10).
API_AVAILABLE(macos(10.10))
@interface WKPreferences : NSObject <NSSecureCoding>
// javaScriptCanOpenWindowsAutomatically (10.10): window.open without a user gesture.
@property(nonatomic) BOOL javaScriptCanOpenWindowsAutomatically;
// isElementFullscreenEnabled (12.3): the Fullscreen API for elements (a video's full-screen button).
@property(nonatomic, getter=isElementFullscreenEnabled) BOOL elementFullscreenEnabled API_AVAILABLE(macos(12.3));
@end

// WebKit › WKWebViewConfiguration (macOS 10.10).
API_AVAILABLE(macos(10.10))
@interface WKWebViewConfiguration : NSObject <NSCopying>
@property(nonatomic, strong) WKPreferences* preferences;  // preferences (10.10)
@property(nonatomic, strong) WKUserContentController* userContentController;  // userContentController (10.10)
@property(nonatomic, strong) WKWebsiteDataStore* websiteDataStore API_AVAILABLE(macos(10.11));  // websiteDataStore (10.11)
// WebKit › WKWebViewConfiguration › setURLSchemeHandler(_:forURLScheme:) (10.13).
- (void)setURLSchemeHandler:(nullable id<WKURLSchemeHandler>)urlSchemeHandler
               forURLScheme:(NSString*)urlScheme API_AVAILABLE(macos(10.13));
@end

// WebKit › WKNavigation (macOS 10.10): only passed through.
API_AVAILABLE(macos(10.10))
@interface WKNavigation : NSObject
@end

// WebKit › WKNavigationActionPolicy (macOS 10.10).
// WKNavigationActionPolicy.download (11.3).
enum WKNavigationActionPolicy : NSInteger {
  WKNavigationActionPolicyCancel = 0,
  WKNavigationActionPolicyAllow = 1,
  WKNavigationActionPolicyDownload API_AVAILABLE(macos(11.3)) = 2,
};

// WebKit › WKNavigationResponsePolicy (macOS 10.10); WKNavigationResponsePolicy.download (11.3).
enum WKNavigationResponsePolicy : NSInteger {
  WKNavigationResponsePolicyCancel = 0,
  WKNavigationResponsePolicyAllow = 1,
  WKNavigationResponsePolicyDownload API_AVAILABLE(macos(11.3)) = 2,
};

// WebKit › WKMediaCaptureType (macOS 12.0).
enum API_AVAILABLE(macos(12.0)) WKMediaCaptureType : NSInteger {
  WKMediaCaptureTypeCamera = 0,
  WKMediaCaptureTypeMicrophone = 1,
  WKMediaCaptureTypeCameraAndMicrophone = 2,
};

// WebKit › WKPermissionDecision (macOS 12.0).
enum API_AVAILABLE(macos(12.0)) WKPermissionDecision : NSInteger {
  WKPermissionDecisionPrompt = 0,
  WKPermissionDecisionGrant = 1,
  WKPermissionDecisionDeny = 2,
};

// WebKit › WKNavigationType (macOS 10.10).
enum WKNavigationType : NSInteger {
  WKNavigationTypeLinkActivated = 0,
  WKNavigationTypeFormSubmitted = 1,
  WKNavigationTypeBackForward = 2,
  WKNavigationTypeReload = 3,
  WKNavigationTypeFormResubmitted = 4,
  WKNavigationTypeOther = -1,
};

// WebKit › WKNavigationAction (macOS 10.10).
API_AVAILABLE(macos(10.10))
@interface WKNavigationAction : NSObject
@property(nonatomic, readonly, copy) NSURLRequest* request;                // request (10.10)
@property(nullable, nonatomic, readonly, copy) WKFrameInfo* targetFrame;   // targetFrame (10.10)
@property(nonatomic, readonly) enum WKNavigationType navigationType;      // navigationType (10.10)
@property(nonatomic, readonly, copy) WKFrameInfo* sourceFrame;             // sourceFrame (10.10)
@property(nonatomic, readonly) BOOL shouldPerformDownload API_AVAILABLE(macos(11.3));  // shouldPerformDownload (11.3)
@end

// WebKit › WKNavigationResponse (macOS 10.10).
API_AVAILABLE(macos(10.10))
@interface WKNavigationResponse : NSObject
@property(nonatomic, readonly, getter=isForMainFrame) BOOL forMainFrame;  // isForMainFrame (10.10)
@property(nonatomic, readonly, copy) NSURLResponse* response;             // response (10.10)
@property(nonatomic, readonly) BOOL canShowMIMEType;                      // canShowMIMEType (10.10)
@end

@protocol WKDownloadDelegate;

// WebKit › WKDownload (macOS 11.3).
API_AVAILABLE(macos(11.3))
@interface WKDownload : NSObject <NSProgressReporting>
@property(nullable, nonatomic, readonly) NSURLRequest* originalRequest;      // originalRequest (11.3)
@property(nullable, nonatomic, readonly, weak) WKWebView* webView;           // webView (11.3)
@property(nullable, nonatomic, weak) id<WKDownloadDelegate> delegate;        // delegate (11.3)
// cancel(_:) (11.3): the handler gets the data to resume from, if any.
- (void)cancel:(void (^_Nullable)(NSData* _Nullable resumeData))completionHandler;
@end

// WebKit › WKDownloadDelegate (macOS 11.3).
API_AVAILABLE(macos(11.3))
@protocol WKDownloadDelegate <NSObject>
@required
// download(_:decideDestinationUsing:suggestedFilename:completionHandler:) (11.3): the handler must
// be called exactly once; nil cancels the download. The destination must not exist yet.
- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* _Nullable destination))completionHandler;
@optional
// downloadDidFinish(_:) (11.3).
- (void)downloadDidFinish:(WKDownload*)download;
// download(_:didFailWithError:resumeData:) (11.3).
- (void)download:(WKDownload*)download didFailWithError:(NSError*)error resumeData:(nullable NSData*)resumeData;
@end

// WebKit › WKWindowFeatures (macOS 10.10): what window.open asked for; nil where it named nothing.
API_AVAILABLE(macos(10.10))
@interface WKWindowFeatures : NSObject
@property(nullable, nonatomic, readonly) NSNumber* width;   // width (10.10)
@property(nullable, nonatomic, readonly) NSNumber* height;  // height (10.10)
@end

// WebKit › WKNavigationDelegate (macOS 10.10): every method is optional.
API_AVAILABLE(macos(10.10))
@protocol WKNavigationDelegate <NSObject>
@optional
// webView(_:decidePolicyFor:decisionHandler:) (10.10): the handler must be called exactly once.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(enum WKNavigationActionPolicy))decisionHandler;
// webView(_:didStartProvisionalNavigation:) (10.10).
- (void)webView:(WKWebView*)webView didStartProvisionalNavigation:(null_unspecified WKNavigation*)navigation;
// webView(_:didCommit:) (10.10).
- (void)webView:(WKWebView*)webView didCommitNavigation:(null_unspecified WKNavigation*)navigation;
// webView(_:didFailProvisionalNavigation:withError:) (10.10).
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(null_unspecified WKNavigation*)navigation
                       withError:(NSError*)error;
// webView(_:didFail:withError:) (10.10).
- (void)webView:(WKWebView*)webView
    didFailNavigation:(null_unspecified WKNavigation*)navigation
            withError:(NSError*)error;
// webView(_:didFinish:) (10.10).
- (void)webView:(WKWebView*)webView didFinishNavigation:(null_unspecified WKNavigation*)navigation;
// webViewWebContentProcessDidTerminate(_:) (10.11).
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView API_AVAILABLE(macos(10.11));
// webView(_:decidePolicyFor:decisionHandler:) for responses (10.10): the handler must be called exactly once.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(enum WKNavigationResponsePolicy))decisionHandler;
// webView(_:navigationAction:didBecome:) (11.3).
- (void)webView:(WKWebView*)webView
    navigationAction:(WKNavigationAction*)navigationAction
    didBecomeDownload:(WKDownload*)download API_AVAILABLE(macos(11.3));
// webView(_:navigationResponse:didBecome:) (11.3).
- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download API_AVAILABLE(macos(11.3));
@end

// WebKit › WKOpenPanelParameters (macOS 10.12).
API_AVAILABLE(macos(10.12))
@interface WKOpenPanelParameters : NSObject
@property(nonatomic, readonly) BOOL allowsMultipleSelection;                                   // (10.12)
@property(nonatomic, readonly) BOOL allowsDirectories API_AVAILABLE(macos(10.13.4));         // (10.13.4)
@end

// WebKit › WKUIDelegate (macOS 10.10): every method is optional.
API_AVAILABLE(macos(10.10))
@protocol WKUIDelegate <NSObject>
@optional
// webView(_:createWebViewWith:for:windowFeatures:) (10.10): nil opens no window.
- (nullable WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures;
// webViewDidClose(_:) (10.11): the page closed its window.
- (void)webViewDidClose:(WKWebView*)webView API_AVAILABLE(macos(10.11));
// webView(_:runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:) (10.10).
- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler;
// webView(_:runJavaScriptConfirmPanelWithMessage:initiatedByFrame:completionHandler:) (10.10).
- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL result))completionHandler;
// webView(_:runJavaScriptTextInputPanelWithPrompt:defaultText:initiatedByFrame:completionHandler:) (10.10).
- (void)webView:(WKWebView*)webView
    runJavaScriptTextInputPanelWithPrompt:(NSString*)prompt
                              defaultText:(nullable NSString*)defaultText
                         initiatedByFrame:(WKFrameInfo*)frame
                        completionHandler:(void (^)(NSString* _Nullable result))completionHandler;
// webView(_:runOpenPanelWith:initiatedByFrame:completionHandler:) (10.12).
- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* _Nullable URLs))completionHandler
    API_AVAILABLE(macos(10.12));
// webView(_:requestMediaCapturePermissionFor:initiatedByFrame:type:decisionHandler:) (12.0): the
// handler must be called exactly once.
- (void)webView:(WKWebView*)webView
    requestMediaCapturePermissionForOrigin:(WKSecurityOrigin*)origin
                          initiatedByFrame:(WKFrameInfo*)frame
                                      type:(enum WKMediaCaptureType)type
                           decisionHandler:(void (^)(enum WKPermissionDecision decision))decisionHandler
    API_AVAILABLE(macos(12.0));
@end

// WebKit › WKFindConfiguration (macOS 11.0).
API_AVAILABLE(macos(11.0))
@interface WKFindConfiguration : NSObject <NSCopying>
@property(nonatomic) BOOL backwards;      // backwards (11.0)
@property(nonatomic) BOOL caseSensitive;  // caseSensitive (11.0)
@property(nonatomic) BOOL wraps;          // wraps (11.0)
@end

// WebKit › WKFindResult (macOS 11.0).
API_AVAILABLE(macos(11.0))
@interface WKFindResult : NSObject <NSCopying>
- (instancetype)init NS_UNAVAILABLE;
@property(nonatomic, readonly) BOOL matchFound;  // matchFound (11.0)
@end

// WebKit › WKWebView (macOS 10.10).
API_AVAILABLE(macos(10.10))
@interface WKWebView : NSView
// WebKit › WKWebView › init(frame:configuration:) (10.10).
- (instancetype)initWithFrame:(NSRect)frame
                configuration:(WKWebViewConfiguration*)configuration NS_DESIGNATED_INITIALIZER;
- (nullable instancetype)initWithCoder:(NSCoder*)coder NS_DESIGNATED_INITIALIZER;  // init(coder:) (10.10)
@property(nonatomic, readonly, copy) WKWebViewConfiguration* configuration;        // configuration (10.10)
@property(nullable, nonatomic, weak) id<WKNavigationDelegate> navigationDelegate;  // navigationDelegate (10.10)
@property(nullable, nonatomic, weak) id<WKUIDelegate> UIDelegate;                  // uiDelegate (10.10)
@property(nullable, nonatomic, readonly, copy) NSURL* URL;                         // url (10.10), observable
- (nullable WKNavigation*)loadRequest:(NSURLRequest*)request;                      // load(_:) (10.10)
- (void)reload:(nullable id)sender;  // WebKit › WKWebView › reload(_:) (10.10), an action method
// WebKit › WKWebView › loadHTMLString(_:baseURL:) (10.10).
- (nullable WKNavigation*)loadHTMLString:(NSString*)string baseURL:(nullable NSURL*)baseURL;
// WebKit › WKWebView › isInspectable (13.3).
@property(nonatomic, getter=isInspectable) BOOL inspectable API_AVAILABLE(macos(13.3));
@property(nullable, nonatomic, readonly, copy) NSString* title;  // title (10.10), observable
- (nullable WKNavigation*)goBack;                                 // goBack() (10.10)
- (nullable WKNavigation*)goForward;                              // goForward() (10.10)
- (nullable WKNavigation*)reloadFromOrigin;                       // reloadFromOrigin() (10.10)
// allowsBackForwardNavigationGestures (10.10): horizontal swipes go back and forward.
@property(nonatomic) BOOL allowsBackForwardNavigationGestures;
// WebKit › WKWebView › find(_:configuration:completionHandler:) (11.0): selects the match.
- (void)findString:(NSString*)string
     withConfiguration:(nullable WKFindConfiguration*)configuration
     completionHandler:(void (^)(WKFindResult* result))completionHandler API_AVAILABLE(macos(11.0));
// WebKit › WKWebView › printOperation(with:) (11.0).
- (NSPrintOperation*)printOperationWithPrintInfo:(NSPrintInfo*)printInfo API_AVAILABLE(macos(11.0));
// WebKit › WKWebView › callAsyncJavaScript(_:arguments:in:in:completionHandler:) (11.0): the
// arguments become the function's local variables.
- (void)callAsyncJavaScript:(NSString*)functionBody
                  arguments:(nullable NSDictionary<NSString*, id>*)arguments
                    inFrame:(nullable WKFrameInfo*)frame
             inContentWorld:(WKContentWorld*)contentWorld
          completionHandler:(void (^_Nullable)(_Nullable id result, NSError* _Nullable error))completionHandler
    API_AVAILABLE(macos(11.0));
// WebKit › WKWebView › startDownload(using:completionHandler:) (11.3).
- (void)startDownloadUsingRequest:(NSURLRequest*)request
                completionHandler:(void (^)(WKDownload* download))completionHandler API_AVAILABLE(macos(11.3));
@end

NS_ASSUME_NONNULL_END
