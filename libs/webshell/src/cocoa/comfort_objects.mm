// The comforts' AppKit objects of the macOS backend: the find bar, the download notices, printing
// through the print panel, and a message handler for signals without an answer. backend.mm wires
// them to the core.
#import "cocoa_objects.h"

namespace {

// Space between the bars and the web view's edges, and between a bar's parts.
constexpr CGFloat k_margin = 12;
constexpr CGFloat k_spacing = 6;

}  // namespace

// ------------------------------------------------------------------------------------------------

@implementation webshell_find_bar {
  NSSearchField* _field;
  NSTextField* _count;
}

- (instancetype)initInContainer:(NSView*)container {
  self = [super initWithFrame:NSMakeRect(0, 0, 0, 0)];
  if (self == nil) return self;
  self.orientation = NSUserInterfaceLayoutOrientationHorizontal;
  self.spacing = k_spacing;
  _field = [[NSSearchField alloc] initWithFrame:NSMakeRect(0, 0, 220, 22)];
  _field.placeholderString = @"Find in Page";
  _field.delegate = self;
  [_field.widthAnchor constraintEqualToConstant:220].active = YES;
  _count = [NSTextField labelWithString:@""];
  [self addArrangedSubview:_field];
  [self addArrangedSubview:_count];
  [self addArrangedSubview:[NSButton buttonWithTitle:@"Previous" target:self action:@selector(previous:)]];
  [self addArrangedSubview:[NSButton buttonWithTitle:@"Next" target:self action:@selector(next:)]];
  [self addArrangedSubview:[NSButton buttonWithTitle:@"Done" target:self action:@selector(done:)]];
  self.hidden = YES;
  self.translatesAutoresizingMaskIntoConstraints = NO;
  [container addSubview:self];
  [self.topAnchor constraintEqualToAnchor:container.topAnchor constant:k_spacing].active = YES;
  [self.trailingAnchor constraintEqualToAnchor:container.trailingAnchor constant:-k_margin].active = YES;
  return self;
}

- (void)show {
  self.hidden = NO;
  NSWindow* window = self.window;
  // Selects the field's text, so that what is typed next replaces it.
  if (window != nil) [window makeFirstResponder:_field];
}

- (void)hide {
  self.hidden = YES;
  _field.stringValue = @"";
  _count.stringValue = @"";
}

- (void)show_count:(NSString*)text {
  _count.stringValue = text;
}

- (void)step:(BOOL)previous {
  void (^on_step)(BOOL) = self.on_step;
  if (on_step != nil) on_step(previous);
}

- (void)previous:(nullable id)sender {
  (void)sender;
  [self step:YES];
}

- (void)next:(nullable id)sender {
  (void)sender;
  [self step:NO];
}

- (void)done:(nullable id)sender {
  (void)sender;
  void (^on_close)(void) = self.on_close;
  if (on_close != nil) on_close();
}

- (void)controlTextDidChange:(NSNotification*)obj {
  (void)obj;
  void (^on_text)(NSString*) = self.on_text;
  if (on_text != nil) on_text(_field.stringValue);
}

// Enter: the next match, Shift+Enter: the one before; Escape closes the bar (rather than only
// emptying the field, as a search field does on its own).
- (BOOL)control:(NSControl*)control textView:(NSTextView*)textView doCommandBySelector:(SEL)commandSelector {
  (void)control;
  (void)textView;
  if (commandSelector == @selector(insertNewline:)) {
    NSEvent* event = NSApp.currentEvent;
    [self step:event != nil && (event.modifierFlags & NSEventModifierFlagShift) != 0];
    return YES;
  }
  if (commandSelector == @selector(cancelOperation:)) {
    [self done:nil];
    return YES;
  }
  return NO;
}

@end

// ------------------------------------------------------------------------------------------------

// A button of a download's row: it knows its download.
@interface webshell_download_button : NSObject
@property(nonatomic) uint64_t download;
@property(nonatomic, copy, nullable) void (^on_click)(uint64_t download);
- (void)clicked:(nullable id)sender;
@end

@implementation webshell_download_button
- (void)clicked:(nullable id)sender {
  (void)sender;
  void (^on_click)(uint64_t) = self.on_click;
  if (on_click != nil) on_click(self.download);
}
@end

@implementation webshell_download_list {
  // The rows by download, and the objects behind their buttons (a button keeps its target weakly).
  NSMutableArray<NSView*>* _rows;
  NSMutableArray<NSNumber*>* _ids;
  NSMutableArray<webshell_download_button*>* _buttons;
}

- (instancetype)initInContainer:(NSView*)container {
  self = [super initWithFrame:NSMakeRect(0, 0, 0, 0)];
  if (self == nil) return self;
  _rows = [NSMutableArray array];
  _ids = [NSMutableArray array];
  _buttons = [NSMutableArray array];
  self.orientation = NSUserInterfaceLayoutOrientationVertical;
  self.spacing = k_spacing;
  self.hidden = YES;
  self.translatesAutoresizingMaskIntoConstraints = NO;
  [container addSubview:self];
  [self.bottomAnchor constraintEqualToAnchor:container.bottomAnchor constant:-k_margin].active = YES;
  [self.trailingAnchor constraintEqualToAnchor:container.trailingAnchor constant:-k_margin].active = YES;
  return self;
}

- (NSButton*)button:(NSString*)title download:(uint64_t)download report:(void (^_Nullable)(uint64_t))report {
  webshell_download_button* target = [[webshell_download_button alloc] init];
  target.download = download;
  target.on_click = report;
  [_buttons addObject:target];
  return [NSButton buttonWithTitle:title target:target action:@selector(clicked:)];
}

- (void)show:(uint64_t)download
        text:(NSString*)text
     running:(BOOL)running
    fraction:(double)fraction
      failed:(BOOL)failed
      folder:(BOOL)folder {
  [self remove:download];
  NSStackView* row = [[NSStackView alloc] initWithFrame:NSMakeRect(0, 0, 0, 0)];
  row.orientation = NSUserInterfaceLayoutOrientationHorizontal;
  row.spacing = k_spacing;
  NSString* shown = failed ? [@"⚠︎ " stringByAppendingString:text] : text;
  [row addArrangedSubview:[NSTextField labelWithString:shown]];
  if (running) {
    NSProgressIndicator* bar = [[NSProgressIndicator alloc] initWithFrame:NSMakeRect(0, 0, 120, 12)];
    [bar.widthAnchor constraintEqualToConstant:120].active = YES;
    bar.indeterminate = fraction < 0;
    bar.minValue = 0;
    bar.maxValue = 1;
    if (fraction >= 0) {
      bar.doubleValue = fraction;
    } else {
      [bar startAnimation:nil];
    }
    [row addArrangedSubview:bar];
  } else {
    if (folder)
      [row addArrangedSubview:[self button:@"Show in Finder" download:download report:self.on_folder]];
    [row addArrangedSubview:[self button:@"Close" download:download report:self.on_dismiss]];
  }
  [self addArrangedSubview:row];
  [_rows addObject:row];
  [_ids addObject:[NSNumber numberWithUnsignedLongLong:download]];
  self.hidden = NO;
}

- (void)remove:(uint64_t)download {
  for (NSUInteger i = 0; i < _ids.count; ++i) {
    if (static_cast<uint64_t>([_ids objectAtIndex:i].unsignedLongLongValue) != download) continue;
    [[_rows objectAtIndex:i] removeFromSuperview];
    [_rows removeObjectAtIndex:i];
    [_ids removeObjectAtIndex:i];
    break;
  }
  NSMutableArray<webshell_download_button*>* kept = [NSMutableArray array];
  for (webshell_download_button* b in _buttons) {
    if (b.download != download) [kept addObject:b];
  }
  _buttons = kept;
  self.hidden = _rows.count == 0;
}

@end

// ------------------------------------------------------------------------------------------------

// Tells `done` that a print operation has ended; it lives until then.
@interface webshell_print_watcher : NSObject
@property(nonatomic, copy, nullable) void (^done)(void);
@property(nonatomic, strong, nullable) webshell_print_watcher* keep;
- (void)printOperationDidRun:(NSPrintOperation*)printOperation
                     success:(BOOL)success
                 contextInfo:(nullable void*)contextInfo;
@end

@implementation webshell_print_watcher
- (void)printOperationDidRun:(NSPrintOperation*)printOperation
                     success:(BOOL)success
                 contextInfo:(nullable void*)contextInfo {
  (void)printOperation;
  (void)success;
  (void)contextInfo;
  void (^done)(void) = self.done;
  self.done = nil;
  self.keep = nil;
  if (done != nil) done();
}
@end

void webshell_print(WKWebView* view, NSString* title, void (^done)(void)) {
  NSWindow* window = view.window;
  if (window == nil) {
    done();
    return;
  }
  NSPrintOperation* operation = [view printOperationWithPrintInfo:NSPrintInfo.sharedPrintInfo];
  operation.showsPrintPanel = YES;
  operation.showsProgressPanel = YES;
  operation.jobTitle = title;
  // The web view's operation draws into a view of its own, which has no size until it is given one.
  NSView* printed = operation.view;
  if (printed != nil) printed.frame = view.bounds;
  webshell_print_watcher* watcher = [[webshell_print_watcher alloc] init];
  watcher.done = done;
  watcher.keep = watcher;
  [operation runOperationModalForWindow:window
                               delegate:watcher
                         didRunSelector:@selector(printOperationDidRun:success:contextInfo:)
                            contextInfo:nil];
}

// ------------------------------------------------------------------------------------------------

@implementation webshell_menu_target_handler
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message {
  (void)userContentController;
  void (^on_target)(NSString*, NSString*, NSString*) = self.on_target;
  id body = message.body;
  if (on_target == nil || ![body isKindOfClass:[NSDictionary class]]) return;
  NSDictionary* fields = static_cast<NSDictionary*>(body);
  NSString* parts[3] = {@"", @"", @""};
  NSString* const names[3] = {@"link", @"image", @"media"};
  for (int i = 0; i < 3; ++i) {
    id value = [fields objectForKey:names[i]];
    if ([value isKindOfClass:[NSString class]]) parts[i] = static_cast<NSString*>(value);
  }
  on_target(parts[0], parts[1], parts[2]);
}
@end

@implementation webshell_signal_handler
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message {
  (void)userContentController;
  void (^on_message)(BOOL) = self.on_message;
  if (on_message != nil) on_message(message.frameInfo.isMainFrame);
}
@end
