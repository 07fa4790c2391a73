// The application delegate, the window delegate and the default menu bar of the macOS backend.
#import "cocoa_objects.h"

@implementation webshell_app_delegate

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  // The loop runs from here on: windows created now appear at once.
  if (self.on_ready) self.on_ready();
}

// Closing the last window is the core's decision (it asks the run-event handler first).
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
  (void)sender;
  return NO;
}

- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  if (self.may_exit && !self.may_exit()) return NSTerminateCancel;
  return NSTerminateNow;
}

- (void)applicationWillTerminate:(NSNotification*)notification {
  (void)notification;
  if (self.on_terminate) self.on_terminate();
}

- (void)request_quit:(nullable id)sender {
  (void)sender;
  if (self.may_exit && !self.may_exit()) return;
  if (self.on_quit) self.on_quit();
}

@end

@implementation webshell_window_delegate

- (void)windowWillClose:(NSNotification*)notification {
  (void)notification;
  if (self.on_close) self.on_close();
}

@end

namespace {

NSMenuItem* add_item(NSMenu* menu, NSString* title, SEL action, NSString* key) {
  NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:title action:action keyEquivalent:key];
  [menu addItem:item];
  return item;
}

// A top-level menu of the bar, with its item.
NSMenu* add_menu(NSMenu* bar, NSString* title) {
  NSMenuItem* holder = [[NSMenuItem alloc] initWithTitle:title action:nil keyEquivalent:@""];
  NSMenu* menu = [[NSMenu alloc] initWithTitle:title];
  holder.submenu = menu;
  [bar addItem:holder];
  return menu;
}

}  // namespace

NSMenu* webshell_default_menu(NSString* product_name, webshell_app_delegate* quit_target) {
  NSMenu* bar = [[NSMenu alloc] initWithTitle:@""];

  // The application menu: macOS titles it with the application's name whatever the title says.
  NSMenu* app = add_menu(bar, product_name);
  add_item(app, [@"About " stringByAppendingString:product_name], @selector(orderFrontStandardAboutPanel:),
           @"");
  [app addItem:[NSMenuItem separatorItem]];
  add_item(app, [@"Hide " stringByAppendingString:product_name], @selector(hide:), @"h");
  NSMenuItem* hide_others = add_item(app, @"Hide Others", @selector(hideOtherApplications:), @"h");
  hide_others.keyEquivalentModifierMask = NSEventModifierFlagOption | NSEventModifierFlagCommand;
  add_item(app, @"Show All", @selector(unhideAllApplications:), @"");
  [app addItem:[NSMenuItem separatorItem]];
  NSMenuItem* quit =
      add_item(app, [@"Quit " stringByAppendingString:product_name], @selector(request_quit:), @"q");
  quit.target = quit_target;

  // Edit: these actions travel the responder chain to the web view, which is what makes the
  // editing keys (⌘C, ⌘V and the rest) work in pages at all; without the items AppKit never
  // offers the key equivalents to the web view.
  NSMenu* edit = add_menu(bar, @"Edit");
  add_item(edit, @"Undo", @selector(undo:), @"z");
  NSMenuItem* redo = add_item(edit, @"Redo", @selector(redo:), @"z");
  redo.keyEquivalentModifierMask = NSEventModifierFlagShift | NSEventModifierFlagCommand;
  [edit addItem:[NSMenuItem separatorItem]];
  add_item(edit, @"Cut", @selector(cut:), @"x");
  add_item(edit, @"Copy", @selector(copy:), @"c");
  add_item(edit, @"Paste", @selector(paste:), @"v");
  add_item(edit, @"Select All", @selector(selectAll:), @"a");

  // View: Reload goes up the responder chain to the web view (its reload: action).
  NSMenu* view = add_menu(bar, @"View");
  add_item(view, @"Reload", @selector(reload:), @"r");
  // AppKit retitles the item Exit Full Screen while the window is in full screen, and adds its
  // own Enter Full Screen item unless it finds one with this action.
  NSMenuItem* full_screen = add_item(view, @"Enter Full Screen", @selector(toggleFullScreen:), @"f");
  full_screen.keyEquivalentModifierMask = NSEventModifierFlagControl | NSEventModifierFlagCommand;

  NSMenu* window = add_menu(bar, @"Window");
  add_item(window, @"Minimize", @selector(performMiniaturize:), @"m");
  add_item(window, @"Close", @selector(performClose:), @"w");
  // AppKit lists the open windows below these items.
  NSApp.windowsMenu = window;
  return bar;
}
