# Asio 1.22's coroutine support left to its own detection, which under clang looks for the
# Coroutines TS macro that clang 17 and later (Xcode 16's compiler) no longer define: awaitable and
# co_spawn then vanish, and the installer's command does not compile on a current Mac.
set(SOURCE kova-desktop/src/lib/command.cpp)
set(PASS darwin)
set(FROM [=[#include "command.hpp"
]=])
set(TO [=[#undef ASIO_HAS_CO_AWAIT
#include "command.hpp"
]=])
set(EXPECT [=[no template named 'awaitable' in namespace 'asio'|no member named 'co_spawn' in namespace 'asio']=])
