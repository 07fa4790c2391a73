# The reply handler's block declared without its error argument.
set(SOURCE libs/webshell/src/cocoa/web_objects.mm)
set(PASS host)
set(FROM [=[replyHandler:(void (^)(id _Nullable reply, NSString* _Nullable errorMessage))replyHandler {]=])
set(TO [=[replyHandler:(void (^)(id _Nullable reply))replyHandler {]=])
set(EXPECT [=[conflicting parameter types in implementation of 'userContentController:didReceiveScriptMessage:replyHandler:']=])
