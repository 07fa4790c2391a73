# Floating-point std::to_chars in shared code: the C++ library of macOS has it from 13.3 only, and
# the macOS build targets 11.
set(SOURCE tools/embed/src/emit.cpp)
set(PASS darwin)
set(FROM [=[#include <algorithm>]=])
set(TO [=[#include <algorithm>
#include <charconv>
static char seeded_buffer[32];
static const auto seeded_result = std::to_chars(seeded_buffer, seeded_buffer + sizeof seeded_buffer, 1.5);]=])
set(EXPECT [=['to_chars' is unavailable]=])
