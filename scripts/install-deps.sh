#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing KOVA desktop needs.
# Quiet when everything is already present; needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-14 libclang-rt-14-dev clang-16
  # window shell and web engine
  libgtk-4-dev libwebkitgtk-6.0-dev
  # libraries
  libicu-dev libbrotli-dev libpng-dev nlohmann-json3-dev libasio-dev libexpected-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev openssl curl xdg-utils python3
  libx11-dev xvfb xauth xdotool x11-utils imagemagick mesa-utils libgl1-mesa-dri dbus-x11
  # icon rendering
  librsvg2-bin icnsutils
  # packaging checks
  dpkg-dev fakeroot desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
