# The quarantine mark written with the Linux form of setxattr (no position argument).
set(SOURCE kova-desktop/src/lib/system_darwin.cpp)
set(PASS host)
set(FROM [=[static_cast<std::size_t>(length), 0, 0)]=])
set(TO [=[static_cast<std::size_t>(length), 0)]=])
set(EXPECT [=[requires 6 arguments, but 5 were provided|too few arguments to function call]=])
