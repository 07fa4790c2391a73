#!/bin/sh
# Stand-in downloader that stays in the middle of its download until the test lets it go.
# Records the call, says "started" through the FIFO KOVA_STANDIN_STARTED (the write returns once
# the test reads it), waits for a line on the FIFO KOVA_STANDIN_GATE, then writes to the file
# named after -o: a copy of KOVA_STANDIN_IMAGE when that is set, else a line of text.
printf '[call]\n' >> "$KOVA_STANDIN_DOWNLOADER_LOG"
printf '%s\n' "$@" >> "$KOVA_STANDIN_DOWNLOADER_LOG"
printf 'started\n' > "$KOVA_STANDIN_STARTED"
read -r _ < "$KOVA_STANDIN_GATE"
while [ $# -gt 1 ] && [ "$1" != "-o" ]; do shift; done
if [ -n "$KOVA_STANDIN_IMAGE" ]; then
  cat -- "$KOVA_STANDIN_IMAGE" > "$2"
else
  printf 'image written after the gate opened\n' > "$2"
fi
