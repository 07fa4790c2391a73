# A message no interface declares: NSWindow has -center, not -centre.
set(SOURCE libs/webshell/src/cocoa/backend.mm)
set(PASS host)
set(FROM [=[[raw.window center];]=])
set(TO [=[[raw.window centre];]=])
set(EXPECT [=[no visible @interface for 'NSWindow' declares the selector 'centre']=])
