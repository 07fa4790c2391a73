# The bridge key drawn with getrandom, which Linux has and Darwin does not.
set(SOURCE libs/webshell/src/common/bridge.cpp)
set(PASS darwin)
set(FROM [=[::getentropy(bytes.data(), bytes.size()) != 0]=])
set(TO [=[::getrandom(bytes.data(), bytes.size(), 0) < 0]=])
set(EXPECT [=[no member named 'getrandom' in the global namespace|use of undeclared identifier 'getrandom']=])
