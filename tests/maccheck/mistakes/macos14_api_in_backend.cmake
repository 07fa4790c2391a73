# The macOS 14 activation call without its availability check, in the backend's window set-up: the
# deployment target is 11, so it must fail for the real target.
set(SOURCE libs/webshell/src/cocoa/backend.mm)
set(PASS darwin)
set(FROM [=[  if (@available(macOS 14.0, *)) {
    [NSApp activate];
  } else {
    [NSApp activateIgnoringOtherApps:YES];
  }]=])
set(TO [=[[NSApp activate];]=])
set(EXPECT [=['activate' is only available on macOS 14.0 or newer]=])
