#!/usr/bin/env bash
# Installs what is missing, builds the program (release preset) and runs it.
# With a display, the window opens as usual. Without one (a server, CI), the program runs under a
# private Xvfb: the script waits until the window shows its page, saves a screenshot, prints where
# it is, and ends the program. That run keeps everything it writes (the program's website data and
# caches, the lock of the running copy, the screenshot) in one temporary folder, /tmp/kova-run-*,
# and every wait in it is bounded.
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

out_dir=$(mktemp -d /tmp/kova-run-XXXXXX)
mkdir -m 0700 "$out_dir/data" "$out_dir/cache" "$out_dir/config"
export XDG_DATA_HOME="$out_dir/data" XDG_CACHE_HOME="$out_dir/cache" XDG_CONFIG_HOME="$out_dir/config"
# No runtime directory either: the lock and socket of the running copy then go to the cache
# directory above, and the engine makes no bus proxies for its sandbox (with a runtime directory
# it would, and its sandboxed processes would warn at every start that the bus cannot be reached).
unset XDG_RUNTIME_DIR
# A private display has no session bus. The address leads nowhere, so that the toolkit does not
# autolaunch bus daemons that outlive the program; it names a place inside this run's folder
# because the engine's sandbox binds the directory of the address into its bus proxy's sandbox
# (a directory such as / would be created on or bound from the machine itself).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$out_dir/no-session-bus"
# Nor an accessibility bus. GTK_A11Y=none keeps the toolkit from looking for one; the engine's web
# process has an accessibility connection of its own, which an empty address turns off (without
# it, a sandboxed web process warns at every start that it cannot reach the bus).
export GTK_A11Y=none
export WEBKIT_A11Y_BUS_ADDRESS=""

# Whatever has ended already needs no ending: the trap must not turn a successful run into a failure.
app=""
xvfb=""
trap 'kill $app $xvfb 2>/dev/null || true' EXIT

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_until() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

exec 3>"$out_dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
if ! wait_until 300 test -s "$out_dir/display"; then
  echo "the private X server did not start within 30 s" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$out_dir/display")"

"$program" &
app=$!
shown=0
for _ in $(seq 600); do
  kill -0 "$app" 2>/dev/null || break
  if xdotool search --limit 1 --name '^KOVA$' >/dev/null 2>&1; then shown=1; break; fi
  sleep 0.1
done
if [ "$shown" != 1 ]; then
  if kill -0 "$app" 2>/dev/null; then
    echo "the window did not appear within 60 s" >&2
  else
    status=0
    wait "$app" || status=$?
    app=""
    echo "the program ended before its window appeared (status $status)" >&2
  fi
  exit 1
fi
# The page has loaded once the picture stops changing.
previous=""
for _ in $(seq 30); do
  sleep 1
  timeout 30 import -window root "$out_dir/screenshot.png"
  current=$(md5sum <"$out_dir/screenshot.png")
  [ "$current" = "$previous" ] && break
  previous=$current
done
echo "screenshot of the running program: $out_dir/screenshot.png"
# The program ends within about 3 s of SIGTERM; one that does not is ended without its say.
kill "$app"
if ! wait_until 100 sh -c "! kill -0 $app 2>/dev/null"; then
  echo "the program did not end within 10 s of SIGTERM" >&2
  kill -KILL "$app" 2>/dev/null || true
  exit 1
fi
status=0
wait "$app" || status=$?
app=""
if [ "$status" -ne 0 ]; then
  echo "the program ended with status $status on SIGTERM" >&2
  exit 1
fi
