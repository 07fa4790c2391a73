// The application delegate, the window delegate and the default menu bar of the macOS backend.
#import "cocoa_objects.h"

@implementation webshell_app_delegate

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  // The loop runs from here on: windows created now appear at once.
  if (self.on_ready) self.on_ready();
}

// Closing the last window is the core's decision.
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
  (void)sender;
  return NO;
}

- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  return NSTerminateNow;
}

- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag {
  (void)sender;
  (void)flag;
  if (self.on_reopen) self.on_reopen();
  return NO;
}

- (void)applicationWillTerminate:(NSNotification*)notification {
  (void)notification;
  if (self.on_terminate) self.on_terminate();
}

- (void)request_quit:(nullable id)sender {
  (void)sender;
  if (self.on_quit) self.on_quit();
}

// The shell's notifications show while the application is in front too, as a browser's do.
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions options))completionHandler {
  (void)center;
  (void)notification;
  completionHandler(UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList |
                    UNNotificationPresentationOptionSound);
}

- (void)userNotificationCenter:(UNUserNotificationCenter*)center
    didReceiveNotificationResponse:(UNNotificationResponse*)response
             withCompletionHandler:(void (^)(void))completionHandler {
  (void)center;
  if (self.on_notification_clicked)
    self.on_notification_clicked(response.notification.request.content.userInfo);
  completionHandler();
}

- (void)forget_permissions:(nullable id)sender {
  (void)sender;
  if (self.on_forget_permissions) self.on_forget_permissions();
}

@end

@implementation webshell_window_delegate

// The window stays; the core closes it when it decides to.
- (BOOL)windowShouldClose:(NSWindow*)sender {
  (void)sender;
  if (self.on_close_request) self.on_close_request();
  return NO;
}

- (void)windowWillClose:(NSNotification*)notification {
  (void)notification;
  if (self.on_closed) self.on_closed();
}

- (void)windowDidEnterFullScreen:(NSNotification*)notification {
  (void)notification;
  if (self.on_full_screen) self.on_full_screen(YES);
}

- (void)windowDidExitFullScreen:(NSNotification*)notification {
  (void)notification;
  if (self.on_full_screen) self.on_full_screen(NO);
}

@end

id webshell_watch_input(void (^report)(void)) {
  const NSEventMask mask =
      NSEventMaskKeyDown | NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown | NSEventMaskOtherMouseDown;
  return [NSEvent addLocalMonitorForEventsMatchingMask:mask
                                               handler:^NSEvent* _Nullable(NSEvent* event) {
                                                 report();
                                                 return event;
                                               }];
}

namespace {

NSMenuItem* add_item(NSMenu* menu, NSString* title, SEL action, NSString* key) {
  NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:title action:action keyEquivalent:key];
  [menu addItem:item];
  return item;
}

// An item of a window command (see webshell_web_view's run_command:); its key comes from the
// core's table (see webshell_menu_keys).
NSMenuItem* add_command(NSMenu* menu, NSString* title, NSInteger command) {
  NSMenuItem* item = add_item(menu, title, @selector(run_command:), @"");
  item.tag = command;
  return item;
}

// An item of AppKit's own action that is one of the window commands too, for its key.
NSMenuItem* add_tagged(NSMenu* menu, NSString* title, SEL action, NSInteger command) {
  NSMenuItem* item = add_item(menu, title, action, @"");
  item.tag = command;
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
  // Every page asks again for what it was allowed or refused.
  NSMenuItem* forget = add_item(app, @"Forget Website Permissions", @selector(forget_permissions:), @"");
  forget.target = quit_target;
  [app addItem:[NSMenuItem separatorItem]];
  add_item(app, [@"Hide " stringByAppendingString:product_name], @selector(hide:), @"h");
  NSMenuItem* hide_others = add_item(app, @"Hide Others", @selector(hideOtherApplications:), @"h");
  hide_others.keyEquivalentModifierMask = NSEventModifierFlagOption | NSEventModifierFlagCommand;
  add_item(app, @"Show All", @selector(unhideAllApplications:), @"");
  [app addItem:[NSMenuItem separatorItem]];
  NSMenuItem* quit = add_tagged(app, [@"Quit " stringByAppendingString:product_name],
                                @selector(request_quit:), webshell_command_quit);
  quit.target = quit_target;

  NSMenu* file = add_menu(bar, @"File");
  add_command(file, @"Print…", webshell_command_print);

  // Edit: these actions travel the responder chain to the web view, which is what makes the
  // editing keys (⌘C, ⌘V and the rest) work in pages at all; without the items AppKit never
  // offers the key equivalents to the web view. No public header declares undo: and redo: (the
  // responders that answer them do so through their undo manager), so they are named by string.
  NSMenu* edit = add_menu(bar, @"Edit");
  add_tagged(edit, @"Undo", NSSelectorFromString(@"undo:"), webshell_command_undo);
  add_tagged(edit, @"Redo", NSSelectorFromString(@"redo:"), webshell_command_redo);
  [edit addItem:[NSMenuItem separatorItem]];
  add_item(edit, @"Cut", @selector(cut:), @"x");
  add_item(edit, @"Copy", @selector(copy:), @"c");
  add_item(edit, @"Paste", @selector(paste:), @"v");
  add_item(edit, @"Select All", @selector(selectAll:), @"a");
  [edit addItem:[NSMenuItem separatorItem]];
  add_command(edit, @"Find…", webshell_command_find);
  add_command(edit, @"Find Next", webshell_command_find_next);
  add_command(edit, @"Find Previous", webshell_command_find_previous);
  // The web view answers the spelling action and shows the setting's state by the item.
  add_item(edit, @"Check Spelling While Typing", @selector(toggleContinuousSpellChecking:), @"");

  // View: Reload goes up the responder chain to the web view (its reload: action).
  NSMenu* view = add_menu(bar, @"View");
  add_tagged(view, @"Reload", @selector(reload:), webshell_command_reload);
  add_command(view, @"Reload from Network", webshell_command_reload_from_network);
  // AppKit retitles the item Exit Full Screen while the window is in full screen, and adds its
  // own Enter Full Screen item unless it finds one with this action. The window reports the
  // change to the core either way.
  add_tagged(view, @"Enter Full Screen", @selector(toggleFullScreen:), webshell_command_toggle_full_screen);

  NSMenu* history = add_menu(bar, @"History");
  add_command(history, @"Back", webshell_command_back);
  add_command(history, @"Forward", webshell_command_forward);

  NSMenu* window = add_menu(bar, @"Window");
  add_item(window, @"Minimize", @selector(performMiniaturize:), @"m");
  add_tagged(window, @"Close", @selector(performClose:), webshell_command_close_window);
  // AppKit lists the open windows below these items.
  NSApp.windowsMenu = window;
  return bar;
}
