# A menu action naming a selector that nothing declares (British spelling of performMiniaturize:).
set(SOURCE libs/webshell/src/cocoa/app_objects.mm)
set(PASS arm64)
set(FROM [=[@selector(performMiniaturize:)]=])
set(TO [=[@selector(performMinimise:)]=])
set(EXPECT [=[undeclared selector 'performMinimise:']=])
