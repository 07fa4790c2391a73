#!/usr/bin/env bash
# The benchmark: builds the release program and the bare reference window, then runs both, and
# Chromium in app mode, side by side under a private Xvfb and prints a table of medians and ratios
# (see bench/README.md).
# Arguments go to bench/desktop_bench.py, e.g. `scripts/bench.sh --rounds 12 --json out.json`.
# Run it on an otherwise idle machine: anything else on the same cores (a compile, a test run)
# distorts every figure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/install-deps.sh"

# The browser column needs Chromium, which nothing else needs: it is installed here, when the run
# wants the column (neither --no-browser nor --only shell|floor|bare), names no other browser
# (--browser PATH) and the package is missing.
want_browser=1
prev=""
for arg in "$@"; do
  case "$arg" in
    --no-browser | --only=shell | --only=floor | --only=bare | --browser | --browser=*) want_browser=0 ;;
    shell | floor | bare) if [ "$prev" = --only ]; then want_browser=0; fi ;;
  esac
  prev="$arg"
done
if [ "$want_browser" = 1 ] && ! dpkg-query -W -f='${Status}' chromium 2>/dev/null | grep -q 'ok installed'; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "installing chromium for the browser column (--no-browser leaves it out)" >&2
  # sudo resets the environment: the setting goes on apt-get's own command line.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium >/dev/null
fi

cd "$root"
if [ ! -f build/release/build.ninja ]; then
  cmake --preset release >/dev/null
fi
cmake --build build/release --target kova-desktop kova-bench-bare kova-bench-bridge -j2 >/dev/null
# The native half of a bridge call, piece by piece; then the programs themselves.
build/release/bench/kova-bench-bridge --benchmark_min_time=0.2
exec python3 "$root/bench/desktop_bench.py" \
  --shell build/release/kova-desktop/kova-desktop --bare build/release/bench/kova-bench-bare "$@"
