#!/usr/bin/env bash
# Installs what is missing, builds the program (release preset) and runs it.
# With a display, the window opens as usual. Without one (a server, CI), the program runs under a
# private Xvfb: the script waits until the window shows its page, saves a screenshot, prints where
# it is, and ends the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
program=build/release/kova-desktop/kova-desktop

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

# No display: this machine may have no network either. When the web application cannot be reached
# and no address was chosen, show the built-in page so that the screenshot shows the shell itself.
if [ -z "${KOVA_DESKTOP_URL:-}" ]; then
  origin=$(sed -n 's/^KOVA_PRODUCTION_ORIGIN:STRING=//p' build/release/CMakeCache.txt)
  if ! curl -fsS --max-time 5 -o /dev/null "$origin/" 2>/dev/null; then
    echo "$origin cannot be reached from here; showing the built-in page instead (KOVA_DESKTOP_URL=webshell://localhost/)"
    export KOVA_DESKTOP_URL=webshell://localhost/
  fi
fi

# A private display has no session bus; without this the toolkit would autolaunch bus daemons
# that outlive the program.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent}"
# Nor an accessibility bus, which the toolkit would otherwise warn about at every start.
export GTK_A11Y=none
out_dir=$(mktemp -d /tmp/kova-run-XXXXXX)
exec 3>"$out_dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$out_dir/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$out_dir/display")"
# Whatever has ended already needs no ending: the trap must not turn a successful run into a failure.
trap 'kill ${app:-} "$xvfb" 2>/dev/null || true' EXIT

"$program" &
app=$!
if ! xdotool search --sync --limit 1 --name '^KOVA$' >/dev/null; then
  echo "the window did not appear" >&2
  exit 1
fi
# The page has loaded once the picture stops changing.
previous=""
for _ in $(seq 30); do
  sleep 1
  import -window root "$out_dir/screenshot.png"
  current=$(md5sum <"$out_dir/screenshot.png")
  [ "$current" = "$previous" ] && break
  previous=$current
done
echo "screenshot of the running program: $out_dir/screenshot.png"
kill "$app"
wait "$app" 2>/dev/null || true
app=""
