# The find bar adopting only its search field's superclass's protocol: NSSearchField redeclares
# its delegate as id<NSSearchFieldDelegate>, so an object that adopts NSTextFieldDelegate alone
# cannot be its delegate (an error in Objective-C++).
set(SOURCE libs/webshell/src/cocoa/comfort_objects.mm)
set(PASS arm64)
set(HEADER libs/webshell/src/cocoa/cocoa_objects.h)
set(HEADER_FROM [=[@interface webshell_find_bar : NSStackView <NSSearchFieldDelegate>]=])
set(HEADER_TO [=[@interface webshell_find_bar : NSStackView <NSTextFieldDelegate>]=])
set(EXPECT [=[assigning to '[^']*id<NSSearchFieldDelegate>[^']*' from incompatible type 'webshell_find_bar]=])
