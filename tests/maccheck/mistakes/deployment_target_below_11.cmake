# The bridge needs WKScriptMessageHandlerWithReply and WKContentWorld (macOS 11): built for an
# earlier system without a fallback, the channel's set-up must fail the availability check.
set(SOURCE libs/webshell/src/cocoa/web_objects.mm)
set(PASS arm64)
set(TARGET arm64-apple-macos10.15)
set(EXPECT [=['addScriptMessageHandlerWithReply:contentWorld:name:' is only available on macOS 11.0 or newer]=])
