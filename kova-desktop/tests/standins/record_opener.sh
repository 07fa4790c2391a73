#!/bin/sh
# Stand-in opener: records each call ("[call]", then its arguments one per line), keeps a copy of
# the file it was given as it was at that moment, and ends with KOVA_STANDIN_OPENER_EXIT (0 when
# unset).
printf '[call]\n' >> "$KOVA_STANDIN_OPENER_LOG"
printf '%s\n' "$@" >> "$KOVA_STANDIN_OPENER_LOG"
cat -- "$1" > "$KOVA_STANDIN_OPENER_SAW" 2>/dev/null
exit "${KOVA_STANDIN_OPENER_EXIT:-0}"
