#!/bin/sh
# Stand-in downloader: records each call ("[call]", then its arguments one per line) and ends with
# KOVA_STANDIN_DOWNLOADER_EXIT (0 when unset) without writing anything.
printf '[call]\n' >> "$KOVA_STANDIN_DOWNLOADER_LOG"
printf '%s\n' "$@" >> "$KOVA_STANDIN_DOWNLOADER_LOG"
exit "${KOVA_STANDIN_DOWNLOADER_EXIT:-0}"
