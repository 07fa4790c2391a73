# Floating-point std::to_chars: the C++ library of macOS has it from 13.3 only, and the macOS build
# targets 11.
set(SOURCE tools/embed/src/emit.cpp)
set(PASS darwin)
set(FROM [=[std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value))]=])
set(TO [=[std::to_chars(buffer, buffer + sizeof buffer, value)]=])
set(EXPECT [=['to_chars' is unavailable]=])
