#!/usr/bin/env bash
# Installs what building KOVA desktop needs.
#   Debian 12: every package that building, running and testing needs. Quiet when everything is
#   already present; needs root (or sudo) only when something is missing.
#   macOS (Apple silicon): the build tools from Homebrew, and the libraries from vcpkg, built from
#   source as static libraries for macOS 11 (packaging/macos/triplets) into build/vcpkg_installed,
#   where the macos preset finds them. Needs Xcode's command-line tools and Homebrew first.
set -euo pipefail

if [ "$(uname -s)" = "Darwin" ]; then
  cd "$(dirname "$0")/.."
  if ! xcode-select -p >/dev/null 2>&1; then
    echo "install Xcode's command-line tools first: xcode-select --install" >&2
    exit 1
  fi
  if ! command -v brew >/dev/null 2>&1; then
    echo "install Homebrew first (see https://brew.sh), then run this again" >&2
    exit 1
  fi
  # Build tools only: they run on this Mac and are not shipped.
  for formula in cmake ninja pkg-config; do
    brew list --versions "$formula" >/dev/null 2>&1 || brew install "$formula"
  done
  # vcpkg at a fixed release, so every Mac builds the same library versions. VCPKG_ROOT may name
  # an existing checkout instead.
  vcpkg_ref="${KOVA_VCPKG_REF:-2024.11.16}"
  export VCPKG_ROOT="${VCPKG_ROOT:-$HOME/.cache/kova-desktop/vcpkg}"
  if [ ! -x "$VCPKG_ROOT/vcpkg" ]; then
    if [ ! -d "$VCPKG_ROOT/.git" ]; then
      mkdir -p "$(dirname "$VCPKG_ROOT")"
      git clone --quiet --depth 1 --branch "$vcpkg_ref" https://github.com/microsoft/vcpkg.git "$VCPKG_ROOT"
    fi
    "$VCPKG_ROOT/bootstrap-vcpkg.sh" -disableMetrics
  fi
  "$VCPKG_ROOT/vcpkg" install --disable-metrics --x-manifest-root=. \
    --overlay-triplets=packaging/macos/triplets --triplet=arm64-osx-kova --x-install-root=build/vcpkg_installed
  echo "done; before configuring, run: export VCPKG_ROOT=\"$VCPKG_ROOT\"" >&2
  exit 0
fi

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-14 libclang-rt-14-dev clang-16
  # the macOS compile check: Apple's C++ library is LLVM's, whose headers carry its availability rules
  libc++-16-dev libc++abi-16-dev
  # window shell and web engine
  libgtk-4-dev libwebkitgtk-6.0-dev
  # libraries
  libicu-dev libbrotli-dev libpng-dev nlohmann-json3-dev libasio-dev libexpected-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev openssl curl xdg-utils python3 strace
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
