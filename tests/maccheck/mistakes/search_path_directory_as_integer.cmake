# The Downloads folder asked for by its number: NSSearchPathDirectory is an NS_ENUM, a typed
# enumeration that no integer converts to in Objective-C++.
set(SOURCE libs/webshell/src/cocoa/downloads.mm)
set(PASS arm64)
set(FROM [=[URLsForDirectory:NSDownloadsDirectory]=])
set(TO [=[URLsForDirectory:15]=])
set(EXPECT [=[cannot initialize a parameter of type 'NSSearchPathDirectory' with an rvalue of type 'int']=])
