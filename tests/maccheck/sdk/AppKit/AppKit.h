// Check-only declarations of the AppKit API that the macOS backend uses (see kova_maccheck.h).
// Reference pages are named as in Apple's AppKit documentation: AppKit › Class › member.
#pragma once

#include "../Foundation/Foundation.h"

NS_ASSUME_NONNULL_BEGIN

@class NSWindow, NSView, NSMenu, NSButton, NSGraphicsContext, NSEvent, NSTextView, NSLayoutXAxisAnchor,
    NSLayoutYAxisAnchor, NSLayoutDimension, NSCoder;

// Core Graphics › CGPoint, CGSize, CGRect (macOS 10.0); Foundation › NSPoint, NSRect (10.0) name them.
struct CGPoint {
  CGFloat x;
  CGFloat y;
};
struct CGSize {
  CGFloat width;
  CGFloat height;
};
struct CGRect {
  struct CGPoint origin;
  struct CGSize size;
};
typedef struct CGPoint NSPoint;
typedef struct CGRect NSRect;
// Foundation › NSZeroPoint (10.0).
KOVA_MACCHECK_EXTERN const NSPoint NSZeroPoint;
// Foundation › NSMakeRect(_:_:_:_:) (10.0), an inline function.
static inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  NSRect r;
  r.origin.x = x;
  r.origin.y = y;
  r.size.width = w;
  r.size.height = h;
  return r;
}

// AppKit › NSResponder (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSResponder : NSObject
- (BOOL)performKeyEquivalent:(NSEvent*)event;  // performKeyEquivalent(_:) (10.0)
@end

// AppKit › NSStandardKeyBindingResponding (macOS 10.14 as a protocol; the methods are NSResponder's
// since 10.0): the commands a text field's keys become.
@protocol NSStandardKeyBindingResponding <NSObject>
@optional
- (void)insertNewline:(nullable id)sender;    // insertNewline(_:) (10.0)
- (void)cancelOperation:(nullable id)sender;  // cancelOperation(_:) (10.0)
@end
@interface NSResponder (NSStandardKeyBindingMethods) <NSStandardKeyBindingResponding>
@end

// AppKit › NSView (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSView : NSResponder
- (instancetype)initWithFrame:(NSRect)frameRect NS_DESIGNATED_INITIALIZER;  // init(frame:) (10.0)
- (nullable instancetype)initWithCoder:(NSCoder*)coder NS_DESIGNATED_INITIALIZER;  // init(coder:) (10.0)
@property(nullable, readonly, assign) NSWindow* window;                      // window (10.0)
@property NSRect frame;                                                      // frame (10.0)
@property NSRect bounds;                                                     // bounds (10.0)
@property(getter=isHidden) BOOL hidden;                                      // isHidden (10.0)
- (void)addSubview:(NSView*)view;                                            // addSubview(_:) (10.0)
- (void)removeFromSuperview;                                                 // removeFromSuperview() (10.0)
// translatesAutoresizingMaskIntoConstraints (10.7).
@property BOOL translatesAutoresizingMaskIntoConstraints API_AVAILABLE(macos(10.7));
// The layout anchors (10.11).
@property(readonly, strong) NSLayoutXAxisAnchor* leadingAnchor API_AVAILABLE(macos(10.11));
@property(readonly, strong) NSLayoutXAxisAnchor* trailingAnchor API_AVAILABLE(macos(10.11));
@property(readonly, strong) NSLayoutYAxisAnchor* topAnchor API_AVAILABLE(macos(10.11));
@property(readonly, strong) NSLayoutYAxisAnchor* bottomAnchor API_AVAILABLE(macos(10.11));
@property(readonly, strong) NSLayoutDimension* widthAnchor API_AVAILABLE(macos(10.11));
// AppKit › NSView › willOpenMenu(_:with:) (10.11): the view's context menu is about to open.
- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event API_AVAILABLE(macos(10.11));
@end

// AppKit › NSLayoutConstraint (macOS 10.7).
API_AVAILABLE(macos(10.7))
@interface NSLayoutConstraint : NSObject
@property(getter=isActive) BOOL active API_AVAILABLE(macos(10.10));  // isActive (10.10)
@end

// AppKit › NSLayoutAnchor (macOS 10.11) and its kinds.
API_AVAILABLE(macos(10.11))
@interface NSLayoutAnchor<AnchorType> : NSObject
// constraint(equalTo:constant:) (10.11).
- (NSLayoutConstraint*)constraintEqualToAnchor:(NSLayoutAnchor<AnchorType>*)anchor constant:(CGFloat)c;
@end
API_AVAILABLE(macos(10.11))
@interface NSLayoutXAxisAnchor : NSLayoutAnchor<NSLayoutXAxisAnchor*>
@end
API_AVAILABLE(macos(10.11))
@interface NSLayoutYAxisAnchor : NSLayoutAnchor<NSLayoutYAxisAnchor*>
@end
API_AVAILABLE(macos(10.11))
@interface NSLayoutDimension : NSLayoutAnchor<NSLayoutDimension*>
- (NSLayoutConstraint*)constraintEqualToConstant:(CGFloat)c;  // constraint(equalToConstant:) (10.11)
@end

// AppKit › NSUserInterfaceLayoutOrientation (macOS 10.9) and NSStackView (10.9).
enum NSUserInterfaceLayoutOrientation : NSInteger {
  NSUserInterfaceLayoutOrientationHorizontal = 0,
  NSUserInterfaceLayoutOrientationVertical = 1,
};
API_AVAILABLE(macos(10.9))
@interface NSStackView : NSView
@property enum NSUserInterfaceLayoutOrientation orientation;  // orientation (10.9)
@property CGFloat spacing;                                    // spacing (10.9)
- (void)addArrangedSubview:(NSView*)view API_AVAILABLE(macos(10.11));  // addArrangedSubview(_:) (10.11)
@end

// AppKit › NSText (macOS 10.0): declares the clipboard actions of the Edit menu.
API_AVAILABLE(macos(10.0))
@interface NSText : NSView
- (void)cut:(nullable id)sender;        // cut(_:) (10.0)
- (void)copy:(nullable id)sender;       // copy(_:) (10.0)
- (void)paste:(nullable id)sender;      // paste(_:) (10.0)
- (void)selectAll:(nullable id)sender;  // selectAll(_:) (10.0)
@end

// AppKit › NSControl (macOS 10.0) and NSTextField (10.0).
API_AVAILABLE(macos(10.0))
@interface NSControl : NSView
@property(copy) NSString* stringValue;  // AppKit › NSControl › stringValue (10.0)
@property(nullable, weak) id target;    // AppKit › NSControl › target (10.0)
@property(nullable) SEL action;         // AppKit › NSControl › action (10.0)
@end

// AppKit › NSTextView (macOS 10.0): its spelling action, which the Edit menu's item sends.
API_AVAILABLE(macos(10.0))
@interface NSTextView : NSText
- (void)toggleContinuousSpellChecking:(nullable id)sender;  // toggleContinuousSpellChecking(_:) (10.0)
@end

// AppKit › NSControlTextEditingDelegate (macOS 10.0; a formal protocol since 10.6).
@protocol NSControlTextEditingDelegate <NSObject>
@optional
- (void)controlTextDidChange:(NSNotification*)obj;  // controlTextDidChange(_:) (10.0)
// control(_:textView:doCommandBy:) (10.0): YES when the delegate carried out the command itself.
- (BOOL)control:(NSControl*)control textView:(NSTextView*)textView doCommandBySelector:(SEL)commandSelector;
@end
// AppKit › NSTextFieldDelegate (macOS 10.6).
@protocol NSTextFieldDelegate <NSControlTextEditingDelegate>
@end

API_AVAILABLE(macos(10.0))
@interface NSTextField : NSControl
+ (instancetype)labelWithString:(NSString*)stringValue API_AVAILABLE(macos(10.12));  // init(labelWithString:) (10.12)
@property(nullable, weak) id<NSTextFieldDelegate> delegate;                         // delegate (10.0)
@property(nullable, copy) NSString* placeholderString API_AVAILABLE(macos(10.10));  // placeholderString (10.10)
@end
// AppKit › NSSearchFieldDelegate (macOS 10.11).
API_AVAILABLE(macos(10.11))
@protocol NSSearchFieldDelegate <NSTextFieldDelegate>
@end
// AppKit › NSSearchField (macOS 10.3).
API_AVAILABLE(macos(10.3))
@interface NSSearchField : NSTextField
@property(nullable, weak) id<NSSearchFieldDelegate> delegate API_AVAILABLE(macos(10.11));  // delegate (10.11)
@end

// AppKit › NSButton (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSButton : NSControl
// init(title:target:action:) (10.12).
+ (instancetype)buttonWithTitle:(NSString*)title target:(nullable id)target action:(nullable SEL)action
    API_AVAILABLE(macos(10.12));
@end

// AppKit › NSProgressIndicator (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSProgressIndicator : NSView
@property double doubleValue;                           // doubleValue (10.0)
@property double minValue;                              // minValue (10.0)
@property double maxValue;                              // maxValue (10.0)
@property(getter=isIndeterminate) BOOL indeterminate;   // isIndeterminate (10.0)
- (void)startAnimation:(nullable id)sender;             // startAnimation(_:) (10.0)
@end

// AppKit › NSEvent.EventType (names of macOS 10.12) and NSEvent.ModifierFlags (names of 10.12).
enum NSEventType : NSUInteger { NSEventTypeKeyDown = 10, NSEventTypeApplicationDefined = 15 };
typedef NSUInteger NSEventModifierFlags;
enum : NSEventModifierFlags {
  NSEventModifierFlagShift = 1 << 17,
  NSEventModifierFlagControl = 1 << 18,
  NSEventModifierFlagOption = 1 << 19,
  NSEventModifierFlagCommand = 1 << 20,
};

// AppKit › NSEvent.EventTypeMask (names of macOS 10.12): one bit per event type's number.
typedef unsigned long long NSEventMask;
enum : NSEventMask {
  NSEventMaskLeftMouseDown = 1ULL << 1,
  NSEventMaskRightMouseDown = 1ULL << 3,
  NSEventMaskKeyDown = 1ULL << 10,
  NSEventMaskOtherMouseDown = 1ULL << 25,
};

// AppKit › NSEvent (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSEvent : NSObject
@property(readonly) NSEventModifierFlags modifierFlags;  // modifierFlags (10.0)
@property(readonly) enum NSEventType type;               // type (10.0)
// charactersIgnoringModifiers (10.0): raises for an event that is not a key event.
@property(nullable, readonly, copy) NSString* charactersIgnoringModifiers;
// AppKit › NSEvent › addLocalMonitorForEvents(matching:handler:) (10.6).
+ (nullable id)addLocalMonitorForEventsMatchingMask:(NSEventMask)mask
                                            handler:(NSEvent* _Nullable (^)(NSEvent* event))block
    API_AVAILABLE(macos(10.6));
// AppKit › NSEvent › otherEvent(with:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:) (10.0).
+ (nullable NSEvent*)otherEventWithType:(enum NSEventType)type
                               location:(NSPoint)location
                          modifierFlags:(NSEventModifierFlags)flags
                              timestamp:(NSTimeInterval)time
                           windowNumber:(NSInteger)wNum
                                context:(nullable NSGraphicsContext*)unusedPassNil
                                subtype:(short)subtype
                                  data1:(NSInteger)d1
                                  data2:(NSInteger)d2;
@end

// AppKit › NSMenuItem (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSMenuItem : NSObject
// AppKit › NSMenuItem › init(title:action:keyEquivalent:) (10.0).
- (instancetype)initWithTitle:(NSString*)string
                       action:(nullable SEL)selector
                keyEquivalent:(NSString*)charCode NS_DESIGNATED_INITIALIZER;
+ (NSMenuItem*)separatorItem;                                    // separator() (10.0)
@property(nullable, strong) NSMenu* submenu;                     // submenu (10.0)
@property NSEventModifierFlags keyEquivalentModifierMask;        // keyEquivalentModifierMask (10.0)
@property(copy) NSString* keyEquivalent;                         // keyEquivalent (10.0)
@property(nullable, weak) id target;                             // target (10.0)
@property(nullable) SEL action;                                  // action (10.0)
@property NSInteger tag;                                         // tag (10.0)
// AppKit › NSUserInterfaceItemIdentification › identifier (10.7): WebKit names its menu items so.
@property(nullable, copy) NSString* identifier API_AVAILABLE(macos(10.7));
@end

// AppKit › NSMenu (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSMenu : NSObject
- (instancetype)initWithTitle:(NSString*)title NS_DESIGNATED_INITIALIZER;  // init(title:) (10.0)
- (void)addItem:(NSMenuItem*)newItem;                                     // addItem(_:) (10.0)
@property(readonly, copy) NSArray<NSMenuItem*>* itemArray;                // items (10.0)
@end

// AppKit › NSWindow.StyleMask (names of macOS 10.12) and NSWindow.BackingStoreType (10.0).
typedef NSUInteger NSWindowStyleMask;
enum : NSWindowStyleMask {
  NSWindowStyleMaskTitled = 1 << 0,
  NSWindowStyleMaskClosable = 1 << 1,
  NSWindowStyleMaskMiniaturizable = 1 << 2,
  NSWindowStyleMaskResizable = 1 << 3,
  NSWindowStyleMaskFullScreen = 1 << 14,  // fullScreen (10.7)
};
enum NSBackingStoreType : NSUInteger { NSBackingStoreBuffered = 2 };
// AppKit › NSWindow.CollectionBehavior (macOS 10.5; fullScreenPrimary 10.7).
typedef NSUInteger NSWindowCollectionBehavior;
enum : NSWindowCollectionBehavior { NSWindowCollectionBehaviorFullScreenPrimary = 1 << 7 };

// AppKit › NSScreen (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSScreen : NSObject
@property(class, readonly, nullable, strong) NSScreen* mainScreen;  // main (10.0)
@property(readonly) NSRect visibleFrame;                            // visibleFrame (10.0)
@end

// AppKit › NSWindowDelegate (macOS 10.0; a formal protocol since 10.6).
@protocol NSWindowDelegate <NSObject>
@optional
- (void)windowWillClose:(NSNotification*)notification;  // windowWillClose(_:) (10.0)
- (BOOL)windowShouldClose:(NSWindow*)sender;            // windowShouldClose(_:) (10.0)
- (void)windowDidEnterFullScreen:(NSNotification*)notification API_AVAILABLE(macos(10.7));  // (10.7)
- (void)windowDidExitFullScreen:(NSNotification*)notification API_AVAILABLE(macos(10.7));   // (10.7)
@end

// AppKit › NSApplication.ModalResponse (names of macOS 10.9).
typedef NSInteger NSModalResponse;
enum : NSModalResponse {
  NSModalResponseCancel = 0,
  NSModalResponseOK = 1,
  NSAlertFirstButtonReturn = 1000,
  NSAlertSecondButtonReturn = 1001,
  NSAlertThirdButtonReturn = 1002,
};

// AppKit › NSWindow (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSWindow : NSResponder
// AppKit › NSWindow › init(contentRect:styleMask:backing:defer:) (10.0).
- (instancetype)initWithContentRect:(NSRect)contentRect
                          styleMask:(NSWindowStyleMask)style
                            backing:(enum NSBackingStoreType)backingStoreType
                              defer:(BOOL)flag NS_DESIGNATED_INITIALIZER;
@property(getter=isReleasedWhenClosed) BOOL releasedWhenClosed;  // isReleasedWhenClosed (10.0)
@property(copy) NSString* title;                                 // title (10.0)
@property(nullable, strong) __kindof NSView* contentView;        // contentView (10.0)
@property(nullable, weak) id<NSWindowDelegate> delegate;         // delegate (10.0)
@property(nullable, weak) NSView* initialFirstResponder;         // initialFirstResponder (10.0)
- (void)center;                                                  // center() (10.0)
- (void)makeKeyAndOrderFront:(nullable id)sender;                // makeKeyAndOrderFront(_:) (10.0)
- (BOOL)makeFirstResponder:(nullable NSResponder*)responder;     // makeFirstResponder(_:) (10.0)
- (void)performClose:(nullable id)sender;                        // performClose(_:) (10.0)
- (void)close;                                                   // close() (10.0)
@property(nullable, readonly, strong) NSWindow* attachedSheet;   // attachedSheet (10.0)
// AppKit › NSWindow › endSheet(_:returnCode:) (10.9).
- (void)endSheet:(NSWindow*)sheetWindow returnCode:(NSModalResponse)returnCode API_AVAILABLE(macos(10.9));
- (void)orderOut:(nullable id)sender;                            // orderOut(_:) (10.0)
- (void)performMiniaturize:(nullable id)sender;                  // performMiniaturize(_:) (10.0)
- (void)toggleFullScreen:(nullable id)sender API_AVAILABLE(macos(10.7));  // toggleFullScreen(_:) (10.7)
@property NSWindowCollectionBehavior collectionBehavior;         // collectionBehavior (10.5)
@property(readonly) NSRect frame;                                // frame (10.0)
@property NSWindowStyleMask styleMask;                           // styleMask (10.0)
@property(nullable, readonly, weak) NSResponder* firstResponder; // firstResponder (10.0)
@property(nullable, readonly, strong) NSScreen* screen;          // screen (10.0)
// AppKit › NSWindow › constrainFrameRect(_:to:) (10.0): moves the top edge onto the screen's
// visible area and, for a resizable window, shortens it to fit.
- (NSRect)constrainFrameRect:(NSRect)frameRect toScreen:(nullable NSScreen*)screen;
- (void)setFrame:(NSRect)frameRect display:(BOOL)flag;          // setFrame(_:display:) (10.0)
@end

// AppKit › NSApplication.TerminateReply (macOS 10.0) and NSApplication.ActivationPolicy (10.6).
enum NSApplicationTerminateReply : NSUInteger { NSTerminateCancel = 0, NSTerminateNow = 1, NSTerminateLater = 2 };
enum NSApplicationActivationPolicy : NSInteger { NSApplicationActivationPolicyRegular = 0 };

@class NSApplication;

// AppKit › NSApplicationDelegate (macOS 10.0; a formal protocol since 10.6).
@protocol NSApplicationDelegate <NSObject>
@optional
- (void)applicationDidFinishLaunching:(NSNotification*)notification;                // (10.0)
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender;     // (10.0)
- (enum NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender;  // (10.0)
- (void)applicationWillTerminate:(NSNotification*)notification;                     // (10.0)
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag;  // (10.0)
@end

// AppKit › NSDockTile (macOS 10.5).
API_AVAILABLE(macos(10.5))
@interface NSDockTile : NSObject
@property(nullable, copy) NSString* badgeLabel;  // badgeLabel (10.5)
@end

// AppKit › NSApplication (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSApplication : NSResponder
@property(class, readonly, strong) __kindof NSApplication* sharedApplication;  // shared (10.0)
- (BOOL)setActivationPolicy:(enum NSApplicationActivationPolicy)policy API_AVAILABLE(macos(10.6));
@property(nullable, weak) id<NSApplicationDelegate> delegate;              // delegate (10.0)
@property(nullable, strong) NSMenu* mainMenu;                              // mainMenu (10.0)
@property(nullable, strong) NSMenu* windowsMenu;                           // windowsMenu (10.0)
@property(readonly, strong) NSDockTile* dockTile API_AVAILABLE(macos(10.5));  // dockTile (10.5)
@property(nullable, readonly, strong) NSEvent* currentEvent;               // currentEvent (10.0)
- (void)run;                                                               // run() (10.0)
- (void)stop:(nullable id)sender;                                          // stop(_:) (10.0)
- (void)postEvent:(NSEvent*)event atStart:(BOOL)flag;                     // postEvent(_:atStart:) (10.0)
// activate(ignoringOtherApps:) (10.0), deprecated in macOS 14 for the cooperative activate() (14.0).
- (void)activateIgnoringOtherApps:(BOOL)flag
    __attribute__((availability(macos, introduced = 10.0, deprecated = 14.0, replacement = "activate")));
- (void)activate API_AVAILABLE(macos(14.0));
- (void)terminate:(nullable id)sender;                                     // terminate(_:) (10.0)
// sendAction(_:to:from:) (10.0).
- (BOOL)sendAction:(SEL)action to:(nullable id)target from:(nullable id)sender;
- (void)hide:(nullable id)sender;                                          // hide(_:) (10.0)
- (void)hideOtherApplications:(nullable id)sender;                         // hideOtherApplications(_:) (10.0)
- (void)unhideAllApplications:(nullable id)sender;                         // unhideAllApplications(_:) (10.0)
- (void)orderFrontStandardAboutPanel:(nullable id)sender;                  // orderFrontStandardAboutPanel(_:) (10.0)
@end

// AppKit › NSApp (macOS 10.0): the shared application, once created.
KOVA_MACCHECK_EXTERN __kindof NSApplication* _Null_unspecified NSApp;

// AppKit › NSApplication.ModalResponse (macOS 10.9) and NSAlertFirstButtonReturn (10.3).

// AppKit › NSAlert (macOS 10.3).
API_AVAILABLE(macos(10.3))
@interface NSAlert : NSObject
@property(copy) NSString* messageText;                          // messageText (10.3)
@property(copy) NSString* informativeText;                      // informativeText (10.3)
@property(nullable, strong) NSView* accessoryView API_AVAILABLE(macos(10.5));  // accessoryView (10.5)
@property(readonly, strong) NSWindow* window;                   // window (10.3)
- (NSButton*)addButtonWithTitle:(NSString*)title;              // addButton(withTitle:) (10.3)
// AppKit › NSAlert › beginSheetModal(for:completionHandler:) (10.9).
- (void)beginSheetModalForWindow:(NSWindow*)sheetWindow
               completionHandler:(void (^_Nullable)(NSModalResponse returnCode))handler API_AVAILABLE(macos(10.9));
@end

// AppKit › NSOpenSavePanelDelegate (macOS 10.6; a formal protocol since 10.6): every method is
// optional, and none is used.
API_AVAILABLE(macos(10.6))
@protocol NSOpenSavePanelDelegate <NSObject>
@end

// AppKit › NSPanel (10.0), NSSavePanel (10.0), NSOpenPanel (10.0).
API_AVAILABLE(macos(10.0))
@interface NSPanel : NSWindow
@end
API_AVAILABLE(macos(10.0))
@interface NSSavePanel : NSPanel
+ (NSSavePanel*)savePanel;                                        // init() as savePanel (10.0)
// AppKit › NSSavePanel › delegate (10.0): the panel's own protocol, not its window's.
@property(nullable, weak) id<NSOpenSavePanelDelegate> delegate;
@property(copy) NSString* nameFieldStringValue API_AVAILABLE(macos(10.6));  // nameFieldStringValue (10.6)
@property(nullable, copy) NSURL* directoryURL API_AVAILABLE(macos(10.6));   // directoryURL (10.6)
@property(nullable, readonly, copy) NSURL* URL;                    // url (10.0): the chosen file
// AppKit › NSSavePanel › beginSheetModal(for:completionHandler:) (10.6).
- (void)beginSheetModalForWindow:(NSWindow*)window
               completionHandler:(void (^)(NSModalResponse result))handler API_AVAILABLE(macos(10.6));
@end
API_AVAILABLE(macos(10.0))
@interface NSOpenPanel : NSSavePanel
+ (NSOpenPanel*)openPanel;                                           // init() as openPanel (10.0)
@property BOOL canChooseFiles;                                       // canChooseFiles (10.0)
@property BOOL canChooseDirectories;                                 // canChooseDirectories (10.0)
@property BOOL allowsMultipleSelection;                              // allowsMultipleSelection (10.0)
@property(readonly) NSArray<NSURL*>* URLs API_AVAILABLE(macos(10.6));  // urls (10.6)
@end

// AppKit › NSWorkspace (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace* sharedWorkspace;  // shared (10.0)
- (BOOL)openURL:(NSURL*)url;                                       // open(_:) (10.0)
// urlForApplication(toOpen:) (10.6): the application the system opens `url` with, or nil.
- (nullable NSURL*)URLForApplicationToOpenURL:(NSURL*)url API_AVAILABLE(macos(10.6));
@end

// AppKit › NSPrintInfo (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSPrintInfo : NSObject
@property(class, strong) NSPrintInfo* sharedPrintInfo;  // shared (10.0)
@end

// AppKit › NSPrintOperation (macOS 10.0).
API_AVAILABLE(macos(10.0))
@interface NSPrintOperation : NSObject
@property BOOL showsPrintPanel API_AVAILABLE(macos(10.4));           // showsPrintPanel (10.4)
@property BOOL showsProgressPanel API_AVAILABLE(macos(10.4));        // showsProgressPanel (10.4)
@property(nullable, copy) NSString* jobTitle API_AVAILABLE(macos(10.5));  // jobTitle (10.5)
@property(nullable, readonly, strong) NSView* view;                  // view (10.0)
// runModal(for:delegate:didRun:contextInfo:) (10.0): a sheet of `docWindow`; then the delegate's
// didRunSelector, of the form printOperationDidRun:(NSPrintOperation*) success:(BOOL) contextInfo:(void*).
- (void)runOperationModalForWindow:(NSWindow*)docWindow
                          delegate:(nullable id)delegate
                    didRunSelector:(nullable SEL)didRunSelector
                       contextInfo:(nullable void*)contextInfo;
@end

NS_ASSUME_NONNULL_END
