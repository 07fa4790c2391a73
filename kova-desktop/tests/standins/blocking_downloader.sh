#!/bin/sh
# Stand-in downloader that stays in the middle of its download until the test lets it go.
# Called as: -fsSL --retry 2 -o <path> <url>. Records the call, says "started" through the FIFO
# KOVA_STANDIN_STARTED (the write returns once the test reads it), waits for a line on the FIFO
# KOVA_STANDIN_GATE, then writes the image.
printf '[call]\n' >> "$KOVA_STANDIN_DOWNLOADER_LOG"
printf '%s\n' "$@" >> "$KOVA_STANDIN_DOWNLOADER_LOG"
printf 'started\n' > "$KOVA_STANDIN_STARTED"
read -r _ < "$KOVA_STANDIN_GATE"
printf 'image written after the gate opened\n' > "$5"
