#!/usr/bin/env bash
# Installs what building KOVA desktop needs.
#   Debian 12: every package that building, running and testing needs. Quiet when everything is
#   already present; needs root (or sudo) only when something is missing.
#   macOS (Apple silicon): the build tools from Homebrew, and the libraries from vcpkg, built from
#   source as static libraries for macOS 11 (packaging/macos/triplets) into build/vcpkg_installed,
#   where the macos preset finds them; with KOVA_TEST_DEPS=1 also what the macos-test preset's tests
#   need (vcpkg.json's "tests" feature: GoogleTest, cpp-httplib with OpenSSL). Needs Xcode 15 or later, or its command-line tools (the
#   macOS 14 SDK; see docs/macos.md), and Homebrew first.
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
  # Build tools only: they run on this Mac and are not shipped. cmake, ninja and pkg-config for the
  # build itself; autoconf, automake and autoconf-archive for vcpkg's icu port, which regenerates and
  # runs ICU's configure script (vcpkg stops with a request for them when they are missing).
  for formula in cmake ninja pkg-config autoconf automake autoconf-archive; do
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
  # (A plain word, not an array: macOS's own bash 3.2 calls an empty array unbound under set -u.)
  test_feature=""
  if [ "${KOVA_TEST_DEPS:-0}" = 1 ]; then test_feature="--x-feature=tests"; fi
  "$VCPKG_ROOT/vcpkg" install --disable-metrics --x-manifest-root=. ${test_feature:+"$test_feature"} \
    --overlay-triplets=packaging/macos/triplets --triplet=arm64-osx-kova --x-install-root=build/vcpkg_installed
  echo "done; before configuring, run: export VCPKG_ROOT=\"$VCPKG_ROOT\"" >&2
  exit 0
fi

packages=(
  # the build: compilers, CMake presets with Ninja, pkg-config for the libraries below
  build-essential cmake ninja-build pkg-config git
  # ps, which libs/support's process tests ask for a process group (not in a minimal system)
  procps
  # the certificate authorities that https needs (curl, the engine, git): only recommended by the
  # packages that use them, and the recommended packages are not installed here
  ca-certificates
  # the fuzz preset (clang's libFuzzer, sanitizer runtimes)
  clang-14 libclang-rt-14-dev
  # tests/maccheck and tests/macos_link: clang for the macOS target, with LLVM's C++ library,
  # whose headers carry Apple's availability rules
  clang-16 libc++-16-dev libc++abi-16-dev
  # the format check (scripts/format.sh): the clang-format version the tree is formatted with
  clang-format-14
  # libs/webshell: window shell and web engine
  libgtk-4-dev libwebkitgtk-6.0-dev
  # the libraries the code links (ICU, Brotli, libpng, JSON, expected; Asio is in third_party)
  libicu-dev libbrotli-dev libpng-dev nlohmann-json3-dev libexpected-dev
  # unit tests and benchmarks; cpp-httplib with OpenSSL serves the end-to-end pages (also over TLS)
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev openssl
  # what the program starts: the installer's downloader and the desktop's opener
  curl xdg-utils
  # tests/e2e and scripts/run.sh: a private X server with software GL, X11 queries, key input,
  # the screenshot (ImageMagick's import)
  libx11-dev xvfb libgl1-mesa-dri xdotool imagemagick
  # tests/e2e: a private session bus (dbus-daemon) for the desktop's notification service; a window
  # manager (openbox), whose part full screen is; the English dictionary the spelling test checks with
  dbus openbox hunspell-en-us
  # bench/ (Python, strace for the start-up timeline) and icons/render.py (rsvg-convert)
  python3 strace librsvg2-bin
  # tests/package: building the .deb (CPack's dependency lookup runs dpkg-shlibdeps and file(1))
  # and checking it as Debian does (lintian, appstreamcli for the AppStream metadata)
  dpkg-dev file desktop-file-utils lintian appstream
  # tests/e2e under Wayland: a headless compositor (sway, wlroots' software renderer) with its IPC, a
  # second one that leaves the title bar to the client (weston, whose demo client also serves as
  # another program's window), the Wayland client library and the protocols the seat helper speaks,
  # a screenshot tool and the clipboard's command-line tools
  sway weston libwayland-dev wayland-protocols libxkbcommon-dev grim wl-clipboard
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
# sudo resets the environment: the setting goes on apt-get's own command line.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
