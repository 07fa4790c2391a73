# A required method of WKURLSchemeHandler misspelt, so the class no longer implements it.
set(SOURCE libs/webshell/src/cocoa/backend.mm)
set(PASS host)
set(FROM [=[stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {]=])
set(TO [=[stopSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {]=])
set(EXPECT [=[method 'webView:stopURLSchemeTask:' in protocol 'WKURLSchemeHandler' not implemented]=])
