# The open panel's completion block taking a BOOL where AppKit passes an NSModalResponse.
set(SOURCE libs/webshell/src/cocoa/web_objects.mm)
set(PASS arm64)
set(FROM [=[completionHandler:^(NSModalResponse response) {
                  NSArray<NSURL*>* _Nullable chosen]=])
set(TO [=[completionHandler:^(BOOL response) {
                  NSArray<NSURL*>* _Nullable chosen]=])
set(EXPECT [=[incompatible block pointer types|cannot initialize a parameter of type 'void \(\^.*\)\(NSModalResponse\)']=])
