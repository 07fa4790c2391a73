# The camera and microphone question of macOS 12 without its availability: the deployment target
# is 11, so naming the method's macOS 12 types must fail for the real target.
set(SOURCE libs/webshell/src/cocoa/web_objects.mm)
set(PASS darwin)
set(FROM [=[                           decisionHandler:(void (^)(WKPermissionDecision decision))decisionHandler
    API_AVAILABLE(macos(12.0)) {]=])
set(TO [=[                           decisionHandler:(void (^)(WKPermissionDecision decision))decisionHandler {]=])
set(EXPECT [=['WKMediaCaptureType' is only available on macOS 12.0 or newer]=])
