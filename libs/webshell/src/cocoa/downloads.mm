// Downloads on macOS 11.3 and later: what WebKit tells of each download goes to the core's download
// tracker (through the saver's blocks), which decides; the saver shows the save panel, gives WebKit
// the destination and cancels, as the tracker asks. One saver serves the whole application, so a
// download goes on when the window that started it closes.
#import <dispatch/dispatch.h>

#import "cocoa_objects.h"

namespace {

// Context pointer that marks the observation of a download's progress.
char k_progress_observation = 0;

}  // namespace

// One download the saver knows, by the tracker's number.
API_AVAILABLE(macos(11.3))
@interface webshell_download_entry : NSObject
@property(nonatomic, strong) WKDownload* download;
@property(nonatomic) uint64_t number;
// WebKit's question about the destination, while it waits for the answer.
@property(nonatomic, copy, nullable) void (^destination)(NSURL* _Nullable);
// The save panel and the window it is a sheet of, while it is open.
@property(nonatomic, strong, nullable) NSSavePanel* panel;
@property(nonatomic, strong, nullable) NSWindow* sheet_parent;
// The progress it observes, while it does.
@property(nonatomic, strong, nullable) NSProgress* observed;
@end

@implementation webshell_download_entry
@end

NSString* _Nullable webshell_application_support_folder(void) {
  for (NSURL* url in [NSFileManager.defaultManager URLsForDirectory:NSApplicationSupportDirectory
                                                          inDomains:NSUserDomainMask]) {
    return url.path;
  }
  return nil;
}

NSString* _Nullable webshell_downloads_folder(void) {
  for (NSURL* url in [NSFileManager.defaultManager URLsForDirectory:NSDownloadsDirectory
                                                          inDomains:NSUserDomainMask]) {
    return url.path;
  }
  return nil;
}

@implementation webshell_download_saver {
  NSMutableArray<webshell_download_entry*>* _entries;
}

- (nullable webshell_download_entry*)find_download:(WKDownload*)download {
  for (webshell_download_entry* entry in _entries) {
    if (entry.download == download) return entry;
  }
  return nil;
}

- (nullable webshell_download_entry*)find_number:(uint64_t)number {
  for (webshell_download_entry* entry in _entries) {
    if (entry.number == number) return entry;
  }
  return nil;
}

- (webshell_download_entry*)add:(WKDownload*)download number:(uint64_t)number {
  if (_entries == nil) _entries = [NSMutableArray array];
  webshell_download_entry* entry = [[webshell_download_entry alloc] init];
  entry.download = download;
  entry.number = number;
  [_entries addObject:entry];
  return entry;
}

- (void)adopt:(WKDownload*)download number:(uint64_t)number {
  if (number == 0) {
    [download cancel:nil];
    return;
  }
  [self add:download number:number];
  download.delegate = self;
}

- (void)forget:(webshell_download_entry*)entry {
  if (entry.observed != nil) {
    [entry.observed removeObserver:self forKeyPath:@"completedUnitCount" context:&k_progress_observation];
    entry.observed = nil;
  }
  [_entries removeObject:entry];
}

- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* _Nullable destination))completionHandler {
  (void)response;
  webshell_download_entry* entry = [self find_download:download];
  if (entry == nil) {
    // A navigation became this download (the window allowed it then): the tracker numbers it now.
    uint64_t (^started)(WKWebView* _Nullable, NSURL* _Nullable) = self.started;
    const uint64_t number = started != nil ? started(download.webView, download.originalRequest.URL) : 0;
    if (number == 0) {
      completionHandler(nil);
      return;
    }
    entry = [self add:download number:number];
  }
  entry.destination = completionHandler;
  void (^asked)(uint64_t, NSString*) = self.destination_asked;
  if (asked != nil) {
    asked(entry.number, suggestedFilename);
  } else {
    [self cancel_download:entry.number];
  }
}

- (void)ask:(uint64_t)number in:(NSWindow*)window folder:(NSString*)folder name:(NSString*)name {
  webshell_download_entry* entry = [self find_number:number];
  if (entry == nil) return;
  NSSavePanel* panel = [NSSavePanel savePanel];
  panel.nameFieldStringValue = name;
  panel.directoryURL = [NSURL fileURLWithPath:folder];
  entry.panel = panel;
  entry.sheet_parent = window;
  __weak webshell_download_saver* weak_self = self;
  [panel beginSheetModalForWindow:window
                completionHandler:^(NSModalResponse result) {
                  webshell_download_saver* saver = weak_self;
                  if (saver == nil) return;
                  webshell_download_entry* asked = [saver find_number:number];
                  if (asked != nil) {
                    asked.panel = nil;
                    asked.sheet_parent = nil;
                  }
                  NSURL* target = result == NSModalResponseOK ? panel.URL : nil;
                  NSString* path = target != nil ? target.path : nil;
                  // The panel asks before it accepts a name that exists: the user agreed to replace it.
                  const BOOL replace = path != nil && [NSFileManager.defaultManager fileExistsAtPath:path];
                  void (^answered)(uint64_t, NSString* _Nullable, BOOL) = saver.answered;
                  if (answered != nil) answered(number, path, replace);
                }];
}

- (void)close_panel:(uint64_t)number {
  webshell_download_entry* entry = [self find_number:number];
  NSSavePanel* panel = entry.panel;
  NSWindow* parent = entry.sheet_parent;
  if (entry == nil || panel == nil) return;
  entry.panel = nil;
  entry.sheet_parent = nil;
  if (parent != nil) [parent endSheet:panel returnCode:NSModalResponseCancel];
}

- (void)write:(uint64_t)number to:(NSString*)path {
  webshell_download_entry* entry = [self find_number:number];
  void (^destination)(NSURL* _Nullable) = entry.destination;
  if (entry == nil || destination == nil) return;
  entry.destination = nil;
  NSProgress* progress = entry.download.progress;
  entry.observed = progress;
  [progress addObserver:self
             forKeyPath:@"completedUnitCount"
                options:NSKeyValueObservingOptionNew
                context:&k_progress_observation];
  destination([NSURL fileURLWithPath:path]);
}

- (void)cancel_download:(uint64_t)number {
  webshell_download_entry* entry = [self find_number:number];
  if (entry == nil) return;
  void (^destination)(NSURL* _Nullable) = entry.destination;
  WKDownload* download = entry.download;
  entry.destination = nil;
  [self close_panel:number];
  [self forget:entry];
  // Before it has a destination, no destination cancels it; afterwards WebKit is told to stop.
  if (destination != nil) {
    destination(nil);
  } else {
    [download cancel:nil];
  }
}

// A download's progress changed, on whatever thread changed it: the tracker hears of it on the
// main thread, if the download is still followed then.
- (void)observeValueForKeyPath:(nullable NSString*)keyPath
                      ofObject:(nullable id)object
                        change:(nullable NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(nullable void*)context {
  if (context != &k_progress_observation) {
    [super observeValueForKeyPath:keyPath ofObject:object change:change context:context];
    return;
  }
  __weak webshell_download_saver* weak_self = self;
  __weak NSProgress* weak_progress = object;
  dispatch_async(dispatch_get_main_queue(), ^{
    webshell_download_saver* saver = weak_self;
    NSProgress* progress = weak_progress;
    if (saver == nil || progress == nil) return;
    [saver progress_changed:progress];
  });
}

- (void)progress_changed:(NSProgress*)progress {
  void (^report)(uint64_t, int64_t, int64_t) = self.progress;
  if (report == nil) return;
  for (webshell_download_entry* entry in _entries) {
    if (entry.observed != progress) continue;
    const int64_t total = progress.totalUnitCount;
    report(entry.number, progress.completedUnitCount, total > 0 ? total : 0);
  }
}

- (void)downloadDidFinish:(WKDownload*)download {
  webshell_download_entry* entry = [self find_download:download];
  if (entry == nil) return;
  void (^finished)(uint64_t) = self.finished;
  if (finished != nil) finished(entry.number);
  [self forget:entry];
}

- (void)download:(WKDownload*)download
    didFailWithError:(NSError*)error
          resumeData:(nullable NSData*)resumeData {
  (void)resumeData;
  webshell_download_entry* entry = [self find_download:download];
  if (entry == nil) return;
  const uint64_t number = entry.number;
  const BOOL cancelled = [error.domain isEqualToString:NSURLErrorDomain] && error.code == NSURLErrorCancelled;
  void (^failed)(uint64_t, NSString* _Nullable) = self.failed;
  if (failed != nil) failed(number, cancelled ? nil : error.localizedDescription);
  void (^finished)(uint64_t) = self.finished;
  if (finished != nil) finished(number);
  // What the tracker asked meanwhile (a panel still open closes) has been done; now it is forgotten.
  [self forget:entry];
}

@end
