# Making the web view inspectable (development builds) without its availability check: the property
# exists from macOS 13.3 and the deployment target is 11, so it must fail for the real target.
set(SOURCE libs/webshell/src/cocoa/backend.mm)
set(PASS darwin)
set(FROM [=[  if (@available(macOS 13.3, *)) view.inspectable = YES;]=])
set(TO [=[  view.inspectable = YES;]=])
set(EXPECT [=['(setI|i)nspectable:?' is only available on macOS 13.3 or newer]=])
