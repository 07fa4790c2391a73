# A window's delegate made a save panel's: NSSavePanel redeclares its delegate as
# id<NSOpenSavePanelDelegate>, so an object that adopts only NSWindowDelegate cannot be one.
set(SOURCE libs/webshell/src/cocoa/downloads.mm)
set(PASS arm64)
set(FROM [=[  NSSavePanel* panel = [NSSavePanel savePanel];
]=])
set(TO [=[  NSSavePanel* panel = [NSSavePanel savePanel];
  webshell_window_delegate* window_delegate = [[webshell_window_delegate alloc] init];
  panel.delegate = window_delegate;
]=])
set(EXPECT [=[assigning to 'id<NSOpenSavePanelDelegate> _Nullable' from incompatible type 'webshell_window_delegate]=])
