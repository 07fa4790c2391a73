// Downloads on macOS 11.3 and later: a save panel for each; the file WebKit writes is the core's
// (a hidden file beside the chosen name, in place only once the download is complete), reached
// through the saver's blocks; how far it has come and how it ended go to the window.
#import <dispatch/dispatch.h>

#import "cocoa_objects.h"

namespace {

// Context pointer that marks the observation of a download's progress.
char k_progress_observation = 0;

}  // namespace

// What one download has been told so far.
API_AVAILABLE(macos(11.3))
@interface webshell_download_entry : NSObject
@property(nonatomic, strong) WKDownload* download;
// The core's file for it, once the user chose a name (0: none yet).
@property(nonatomic) NSInteger file;
// Its save panel is open.
@property(nonatomic) BOOL asking;
// Its number for the window, the chosen file's name and place, once the user chose.
@property(nonatomic) uint64_t number;
@property(nonatomic, copy, nullable) NSString* name;
@property(nonatomic, copy, nullable) NSString* path;
// The progress it observes, while it does.
@property(nonatomic, strong, nullable) NSProgress* observed;
@end

@implementation webshell_download_entry
@end

namespace {

// The user's Downloads folder, or the home folder when there is none.
NSURL* download_folder() API_AVAILABLE(macos(11.3)) {
  NSFileManager* files = NSFileManager.defaultManager;
  for (NSURL* url in [files URLsForDirectory:NSDownloadsDirectory inDomains:NSUserDomainMask]) {
    NSString* path = url.path;
    if (path != nil && [files fileExistsAtPath:path]) return url;
  }
  return files.homeDirectoryForCurrentUser;
}

}  // namespace

@implementation webshell_download_saver {
  NSMutableArray<webshell_download_entry*>* _entries;
  uint64_t _numbered;
}

- (webshell_download_entry*)entry_for:(WKDownload*)download {
  if (_entries == nil) _entries = [NSMutableArray array];
  for (webshell_download_entry* entry in _entries) {
    if (entry.download == download) return entry;
  }
  webshell_download_entry* entry = [[webshell_download_entry alloc] init];
  entry.download = download;
  [_entries addObject:entry];
  return entry;
}

// The entry's panel has ended (or never opened): another download may ask.
- (void)done_asking:(webshell_download_entry*)entry {
  if (!entry.asking) return;
  entry.asking = NO;
  void (^asked)(void) = self.asked;
  if (asked != nil) asked();
}

- (void)forget:(webshell_download_entry*)entry {
  [self done_asking:entry];
  if (entry.observed != nil) {
    [entry.observed removeObserver:self forKeyPath:@"completedUnitCount" context:&k_progress_observation];
    entry.observed = nil;
  }
  void (^discard)(NSInteger) = self.discard_file;
  if (entry.file != 0 && discard != nil) discard(entry.file);
  entry.file = 0;
  [_entries removeObject:entry];
}

- (void)say:(NSString*)line {
  void (^report)(NSString*) = self.report;
  if (report != nil) report(line);
}

- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* _Nullable destination))completionHandler {
  (void)response;
  webshell_download_entry* entry = [self entry_for:download];
  WKWebView* view = download.webView;
  NSWindow* window = view != nil ? view.window : nil;
  BOOL (^may_ask)(NSURL* _Nullable) = self.may_ask;
  if (window == nil || may_ask == nil || !may_ask(download.originalRequest.URL)) {
    // Nobody to ask, or another panel is open: nothing is written.
    [self forget:entry];
    completionHandler(nil);
    return;
  }
  entry.asking = YES;
  NSString* (^safe_name)(NSString*) = self.safe_name;
  NSSavePanel* panel = [NSSavePanel savePanel];
  panel.nameFieldStringValue = safe_name != nil ? safe_name(suggestedFilename) : suggestedFilename;
  panel.directoryURL = download_folder();
  __weak webshell_download_saver* weak_self = self;
  [panel beginSheetModalForWindow:window
                completionHandler:^(NSModalResponse result) {
                  webshell_download_saver* saver = weak_self;
                  NSURL* target = result == NSModalResponseOK ? panel.URL : nil;
                  NSString* target_path = target != nil ? target.path : nil;
                  NSString* _Nullable (^begin)(NSString*, BOOL, NSInteger*) = nil;
                  if (saver != nil) begin = saver.begin_file;
                  NSInteger file = 0;
                  // The panel asks before it accepts a name that exists: the user agreed to replace it.
                  NSString* temporary =
                      target_path != nil && begin != nil
                          ? begin(target_path, [NSFileManager.defaultManager fileExistsAtPath:target_path],
                                  &file)
                          : nil;
                  if (temporary == nil) {
                    if (saver != nil) [saver forget:entry];
                    completionHandler(nil);  // cancelled: nothing is written
                    return;
                  }
                  entry.file = file;
                  if (saver != nil) [saver follow:entry to:target_path];
                  completionHandler([NSURL fileURLWithPath:temporary]);
                }];
}

// The user chose `path` for the entry's download: the window shows it from now on.
- (void)follow:(webshell_download_entry*)entry to:(NSString*)path {
  entry.number = ++_numbered;
  entry.path = path;
  entry.name = path.lastPathComponent;
  NSProgress* progress = entry.download.progress;
  entry.observed = progress;
  [progress addObserver:self
             forKeyPath:@"completedUnitCount"
                options:NSKeyValueObservingOptionNew
                context:&k_progress_observation];
  [self report_progress:entry];
}

- (void)report_progress:(webshell_download_entry*)entry {
  void (^progress)(WKWebView* _Nullable, uint64_t, NSString*, int64_t, int64_t) = self.progress;
  NSProgress* observed = entry.observed;
  NSString* name = entry.name;
  if (progress == nil || observed == nil || name == nil || entry.number == 0) return;
  const int64_t total = observed.totalUnitCount;
  progress(entry.download.webView, entry.number, name, observed.completedUnitCount, total > 0 ? total : 0);
}

// A download's progress changed, on whatever thread changed it: the window hears of it on the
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
  for (webshell_download_entry* entry in _entries) {
    if (entry.observed == progress) [self report_progress:entry];
  }
}

- (void)report_end:(webshell_download_entry*)entry failure:(nullable NSString*)failure {
  NSString* name = entry.name;
  NSString* path = entry.path;
  if (entry.number == 0 || name == nil || path == nil) return;
  WKWebView* view = entry.download.webView;
  if (failure != nil) {
    void (^failed)(WKWebView* _Nullable, uint64_t, NSString*, NSString*) = self.failed;
    if (failed != nil) failed(view, entry.number, name, failure);
  } else {
    void (^finished)(WKWebView* _Nullable, uint64_t, NSString*, NSString*) = self.finished;
    if (finished != nil) finished(view, entry.number, name, path);
  }
}

- (void)downloadDidFinish:(WKDownload*)download {
  webshell_download_entry* entry = [self entry_for:download];
  NSString* _Nullable (^commit)(NSInteger) = self.commit_file;
  NSString* failure = nil;
  if (entry.file != 0 && commit != nil) {
    failure = commit(entry.file);
    if (failure != nil) [self say:[@"download failed: " stringByAppendingString:failure]];
  }
  [self report_end:entry failure:failure];
  [self forget:entry];
}

- (void)download:(WKDownload*)download
    didFailWithError:(NSError*)error
          resumeData:(nullable NSData*)resumeData {
  (void)resumeData;
  webshell_download_entry* entry = [self entry_for:download];
  if (!([error.domain isEqualToString:NSURLErrorDomain] && error.code == NSURLErrorCancelled)) {
    [self say:[@"download failed: " stringByAppendingString:error.localizedDescription]];
    [self report_end:entry failure:error.localizedDescription];
  }
  [self forget:entry];
}

@end
