#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: unit, conformance and
# end-to-end tests (real windows under private Xvfb servers, and most of them again under private
# headless Wayland compositors: label `wayland`), then the unit tests under the sanitizers, then short
# bounded fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake --preset dev >/dev/null
cmake --build --preset dev -j"$jobs"
# Tests without a time limit of their own get one: a hang fails its test instead of the whole run.
ctest --preset dev -j"$jobs" --timeout 600

# The unit and core tests again under AddressSanitizer and UndefinedBehaviorSanitizer (the end-to-end
# tests, the packaging and the macOS compile check run in the dev build only). Programs not built
# here (the end-to-end ones) leave a placeholder test "<program>_NOT_BUILT", which is not run.
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j"$jobs" --target unit_tests
ctest --preset asan-ubsan -j"$jobs" -LE 'e2e|wayland|maccheck|package' -E '_NOT_BUILT$|^format\.check$' --timeout 600

# libFuzzer targets need clang; each runs for a few seconds from its seed corpus.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs" --target fuzzers
ctest --test-dir build/fuzz --output-on-failure --timeout 600
