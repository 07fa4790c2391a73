// Downloads on macOS 11.3 and later: a save panel for each, a hidden file beside the chosen name
// while the data arrives, and the chosen file replaced only once the download is complete.
#import "cocoa_objects.h"

// What one download has been told so far.
API_AVAILABLE(macos(11.3))
@interface webshell_download_entry : NSObject
@property(nonatomic, strong) WKDownload* download;
@property(nonatomic, strong, nullable) NSURL* target;
@property(nonatomic, strong, nullable) NSURL* temporary;
// The panel asked about the existing file at `target` and the user agreed to replace it.
@property(nonatomic) BOOL replace;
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

- (void)forget:(webshell_download_entry*)entry {
  NSURL* temporary = entry.temporary;
  if (temporary != nil) [NSFileManager.defaultManager removeItemAtURL:temporary error:nil];
  entry.temporary = nil;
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
  if (window == nil) {
    // Nobody to ask: nothing is written.
    [self forget:entry];
    completionHandler(nil);
    return;
  }
  NSString* (^safe_name)(NSString*) = self.safe_name;
  NSSavePanel* panel = [NSSavePanel savePanel];
  panel.nameFieldStringValue = safe_name != nil ? safe_name(suggestedFilename) : suggestedFilename;
  panel.directoryURL = download_folder();
  __weak webshell_download_saver* weak_self = self;
  [panel
      beginSheetModalForWindow:window
             completionHandler:^(NSModalResponse result) {
               webshell_download_saver* saver = weak_self;
               NSURL* target = result == NSModalResponseOK ? panel.URL : nil;
               NSURL* folder = target != nil ? target.URLByDeletingLastPathComponent : nil;
               NSURL* temporary =
                   folder != nil
                       ? [folder
                             URLByAppendingPathComponent:[@".download-"
                                                             stringByAppendingString:NSUUID.UUID.UUIDString]]
                       : nil;
               NSString* target_path = target != nil ? target.path : nil;
               if (saver == nil || temporary == nil || target_path == nil) {
                 if (saver != nil) [saver forget:entry];
                 completionHandler(nil);  // cancelled: nothing is written
                 return;
               }
               entry.target = target;
               // The panel asks before it accepts a name that exists.
               entry.replace = [NSFileManager.defaultManager fileExistsAtPath:target_path];
               entry.temporary = temporary;
               completionHandler(temporary);
             }];
}

- (void)downloadDidFinish:(WKDownload*)download {
  webshell_download_entry* entry = [self entry_for:download];
  NSURL* target = entry.target;
  NSURL* temporary = entry.temporary;
  if (target == nil || temporary == nil) {
    [self forget:entry];
    return;
  }
  NSFileManager* files = NSFileManager.defaultManager;
  NSError* error = nil;
  // Over an existing file only when the user agreed; otherwise a file that appeared meanwhile
  // stays as it is (moving never replaces anything).
  const BOOL placed = entry.replace ? [files replaceItemAtURL:target
                                                withItemAtURL:temporary
                                               backupItemName:nil
                                                      options:0
                                             resultingItemURL:nil
                                                        error:&error]
                                    : [files moveItemAtURL:temporary toURL:target error:&error];
  if (placed) {
    entry.temporary = nil;
  } else {
    NSString* reason = error != nil ? error.localizedDescription : @"cannot put the file in place";
    [self say:[@"download failed: " stringByAppendingString:reason]];
  }
  [self forget:entry];
}

- (void)download:(WKDownload*)download
    didFailWithError:(NSError*)error
          resumeData:(nullable NSData*)resumeData {
  (void)resumeData;
  webshell_download_entry* entry = [self entry_for:download];
  if (!([error.domain isEqualToString:NSURLErrorDomain] && error.code == NSURLErrorCancelled)) {
    [self say:[@"download failed: " stringByAppendingString:error.localizedDescription]];
  }
  [self forget:entry];
}

@end
