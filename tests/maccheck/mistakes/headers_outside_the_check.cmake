# The declaration headers refuse to compile without the check's macro, so they can never stand in
# for the SDK in a real build.
set(SOURCE libs/webshell/src/cocoa/app_objects.mm)
set(PASS arm64)
set(FROM [=[#import "cocoa_objects.h"]=])
set(TO [=[#undef KOVA_MACCHECK
#import "cocoa_objects.h"]=])
set(EXPECT [=[tests/maccheck/sdk holds check-only declarations]=])
