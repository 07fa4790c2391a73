# The one required method of WKScriptMessageHandlerWithReply under an older name.
set(SOURCE libs/webshell/src/cocoa/web_objects.mm)
set(PASS arm64)
set(FROM [=[didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:]=])
set(TO [=[didReceiveMessage:(WKScriptMessage*)message
                 replyHandler:]=])
set(EXPECT [=[in protocol 'WKScriptMessageHandlerWithReply' not implemented]=])
