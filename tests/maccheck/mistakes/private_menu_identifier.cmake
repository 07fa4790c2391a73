# A name WebKit keeps private used as if a public header declared it: WebKit's own identifier of
# the context menu's Download Image item exists only in a private header (with a leading
# underscore), so the real SDK does not know it; the check must not either.
set(SOURCE libs/webshell/src/cocoa/web_objects.mm)
set(PASS arm64)
set(FROM [=[isEqualToString:k_menu_download_image]]=])
set(TO [=[isEqualToString:WKMenuItemIdentifierDownloadImage]]=])
set(EXPECT [=[use of undeclared identifier 'WKMenuItemIdentifierDownloadImage']=])
