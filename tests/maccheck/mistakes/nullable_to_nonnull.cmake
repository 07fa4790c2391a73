# A prompt's default text (nullable) stored where AppKit requires a string.
set(SOURCE libs/webshell/src/cocoa/web_objects.mm)
set(PASS arm64)
set(FROM [=[field.stringValue = initial;]=])
set(TO [=[field.stringValue = defaultText;]=])
set(EXPECT [=[implicit conversion from nullable pointer 'NSString \* _Nullable' to non-nullable pointer type]=])
