#!/usr/bin/env bash
# Builds the macOS release image, build/macos/KOVA.dmg: KOVA.app signed with a Developer ID, the
# hardened runtime on, inside a signed disk image that Apple has notarized and whose ticket is
# stapled to it, so that Gatekeeper opens it on any Mac, also offline and also when the updater
# downloads it (the updater marks the image quarantined, as a browser would).
#
#   scripts/package-macos.sh            a release: needs the identity and notary credentials below
#   scripts/package-macos.sh --local    an image for this Mac only: ad-hoc signature, not notarized
#                                       (KOVA_LOCAL_BUILD=1 means the same)
#
# Environment (nothing of it is written to the repository or echoed):
#   KOVA_SIGN_IDENTITY   the signing identity in the login keychain, "Developer ID Application:
#                        <name> (<team>)" or its 40-digit SHA-1 hash
#   KOVA_NOTARY_PROFILE  a notarytool keychain profile, made once with
#                        xcrun notarytool store-credentials <profile> --apple-id ... --team-id ...
#   or, for CI, an App Store Connect API key:
#   KOVA_NOTARY_KEY      path of the .p8 key file, KOVA_NOTARY_KEY_ID its key ID,
#   KOVA_NOTARY_ISSUER   the issuer ID
#   VCPKG_ROOT           the vcpkg checkout that scripts/install-deps.sh set up (it prints the line
#                        to export): the macos preset takes vcpkg's toolchain file from there
# An Apple ID password is not accepted here: notarytool would take it on its command line, where
# any process on the Mac can read it; store it in a keychain profile instead.
#
# Exit status: 0 done, 2 refused (what is missing is said), 3 not on a Mac with Xcode's tools,
# 1 a step failed.
set -euo pipefail

refuse() {
  echo "package-macos.sh: $*" >&2
  exit 2
}

local_build=0
[ "${KOVA_LOCAL_BUILD:-}" = "1" ] && local_build=1
for arg in "$@"; do
  case "$arg" in
    --local) local_build=1 ;;
    -h | --help)
      sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
      exit 0
      ;;
    *) refuse "unknown argument '$arg' (see --help)" ;;
  esac
done

identity="${KOVA_SIGN_IDENTITY:-}"
notary_auth=()
if [ -n "${KOVA_NOTARY_PROFILE:-}" ]; then
  notary_auth=(--keychain-profile "$KOVA_NOTARY_PROFILE")
elif [ -n "${KOVA_NOTARY_KEY:-}${KOVA_NOTARY_KEY_ID:-}${KOVA_NOTARY_ISSUER:-}" ]; then
  if [ -z "${KOVA_NOTARY_KEY:-}" ] || [ -z "${KOVA_NOTARY_KEY_ID:-}" ] || [ -z "${KOVA_NOTARY_ISSUER:-}" ]; then
    refuse "an App Store Connect API key needs all of KOVA_NOTARY_KEY, KOVA_NOTARY_KEY_ID and KOVA_NOTARY_ISSUER"
  fi
  [ -f "$KOVA_NOTARY_KEY" ] || refuse "KOVA_NOTARY_KEY does not name a key file"
  notary_auth=(--key "$KOVA_NOTARY_KEY" --key-id "$KOVA_NOTARY_KEY_ID" --issuer "$KOVA_NOTARY_ISSUER")
fi

if [ -n "$identity" ]; then
  case "$identity" in
    "Developer ID Application: "*) ;;
    *)
      if ! [[ "$identity" =~ ^[0-9A-Fa-f]{40}$ ]]; then
        refuse "KOVA_SIGN_IDENTITY must be a \"Developer ID Application: ...\" identity (or its SHA-1 hash):" \
          "Gatekeeper accepts no other certificate for an app distributed outside the App Store"
      fi
      ;;
  esac
fi

if [ "$local_build" -eq 0 ]; then
  if [ -z "$identity" ]; then
    refuse "refusing to build an unsigned release image: KOVA_SIGN_IDENTITY is not set." \
      "A release is signed with a Developer ID and notarized; for an image to try on this Mac only," \
      "run with --local (or KOVA_LOCAL_BUILD=1)."
  fi
  if [ ${#notary_auth[@]} -eq 0 ]; then
    refuse "refusing to build a release image that cannot be notarized: set KOVA_NOTARY_PROFILE (a notarytool" \
      "keychain profile) or KOVA_NOTARY_KEY, KOVA_NOTARY_KEY_ID and KOVA_NOTARY_ISSUER; or run with --local."
  fi
fi

# The macos preset reads vcpkg's toolchain file from $VCPKG_ROOT; unset, CMake would look for
# /scripts/buildsystems/vcpkg.cmake and fail without naming the cause.
if [ -z "${VCPKG_ROOT:-}" ]; then
  refuse "VCPKG_ROOT is not set: the macos preset takes vcpkg's toolchain file from it. Run" \
    "scripts/install-deps.sh, then export VCPKG_ROOT as it says at the end" \
    "(by default: export VCPKG_ROOT=\"\$HOME/.cache/kova-desktop/vcpkg\")."
fi
if [ ! -f "$VCPKG_ROOT/scripts/buildsystems/vcpkg.cmake" ]; then
  refuse "VCPKG_ROOT is $VCPKG_ROOT, which holds no vcpkg checkout (no scripts/buildsystems/vcpkg.cmake):" \
    "run scripts/install-deps.sh and export the VCPKG_ROOT it prints."
fi

# From here on Apple's tools do the work.
if [ "$(uname -s)" != "Darwin" ]; then
  echo "package-macos.sh: the macOS image is built on a Mac (this is $(uname -s))" >&2
  exit 3
fi
for tool in codesign xcrun hdiutil otool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "package-macos.sh: $tool not found (xcode-select --install)" >&2; exit 3; }
done

cd "$(dirname "$0")/.."
build=build/macos
if [ ! -f "$build/CMakeCache.txt" ]; then
  # The preset installs nothing itself (VCPKG_MANIFEST_INSTALL is off): the libraries must be there.
  [ -d build/vcpkg_installed/arm64-osx-kova/lib ] ||
    refuse "the libraries are not installed in build/vcpkg_installed: run scripts/install-deps.sh first"
  cmake --preset macos
fi
cmake --build "$build"

# CPack stages KOVA.app, and its pre-build script (packaging/macos/sign_app.cmake) checks that the
# app loads system libraries only and signs it before the image is made.
export KOVA_SIGN_IDENTITY="$identity"
if [ "$local_build" -eq 1 ]; then export KOVA_LOCAL_BUILD=1; else unset KOVA_LOCAL_BUILD; fi
rm -f "$build/KOVA.dmg" "$build/KOVA-local-unsigned.dmg"
(cd "$build" && cpack -G DragNDrop --config CPackConfig.cmake)
image="$build/KOVA.dmg"
[ -f "$image" ] || { echo "package-macos.sh: cpack made no $image" >&2; exit 1; }

if [ "$local_build" -eq 1 ]; then
  if [ -n "$identity" ]; then codesign --force --timestamp --sign "$identity" "$image"; fi
  mv "$image" "$build/KOVA-local-unsigned.dmg"
  echo "package-macos.sh: $build/KOVA-local-unsigned.dmg is a local image, not notarized: do not publish it." >&2
  exit 0
fi

codesign --force --timestamp --sign "$identity" "$image"
codesign --verify --strict --verbose=2 "$image"

echo "package-macos.sh: submitting $image for notarization (this takes minutes)" >&2
result=$(xcrun notarytool submit "$image" "${notary_auth[@]}" --wait --output-format json) || true
if ! grep -Eq '"status" *: *"Accepted"' <<<"$result"; then
  echo "package-macos.sh: notarization did not succeed: $result" >&2
  id=$(sed -nE 's/.*"id" *: *"([^"]+)".*/\1/p' <<<"$result")
  if [ -n "$id" ]; then xcrun notarytool log "$id" "${notary_auth[@]}" >&2 || true; fi
  exit 1
fi

xcrun stapler staple "$image"
xcrun stapler validate "$image"
spctl --assess --type open --context context:primary-signature --verbose=2 "$image"
echo "package-macos.sh: $image is signed, notarized and stapled" >&2
