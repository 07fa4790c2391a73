#!/usr/bin/env bash
# Formats the C++ and Objective-C++ sources with the project's .clang-format (clang-format 14, the
# version Debian 12 ships and scripts/install-deps.sh installs; another version formats differently).
#   scripts/format.sh           rewrites every file that differs
#   scripts/format.sh --check   rewrites nothing; lists the files that differ and fails if there are any
# Not formatted: tests/maccheck, whose stand-in SDK headers keep the layout of the headers they imitate,
# and third_party, which is kept as it came.
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format-14
command -v "$format" >/dev/null || { echo "format.sh: $format is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h' '*.mm' |
                       grep -v -e '^tests/maccheck/' -e '^third_party/' || true)
else
  mapfile -t files < <(find . -path ./build -prune -o -path ./tests/maccheck -prune -o -path ./third_party -prune -o \
                       \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.mm' \) -type f -print | sed 's|^\./||')
fi

if [ "${1:-}" != "--check" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r "$format" -i
  exit 0
fi

drifted=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  "$format" --dry-run -Werror "$f" >/dev/null 2>&1 || drifted+=("$f")
done
if [ ${#drifted[@]} -gt 0 ]; then
  echo "not formatted (run scripts/format.sh):" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
