# Leaving through std::quick_exit: Darwin's C library has no quick_exit, so its C++ library has no
# std::quick_exit either.
set(SOURCE kova-desktop/src/lib/run.cpp)
set(PASS darwin)
set(FROM [=[  ::_exit(EXIT_FAILURE);]=])
set(TO [=[  std::quick_exit(EXIT_FAILURE);]=])
set(EXPECT [=[reference to unresolved using declaration|no member named 'quick_exit' in namespace 'std']=])
