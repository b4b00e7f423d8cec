#!/bin/sh
# A stand-in player: appends each argument it receives, one per line, then a separator line.
log="${SKALVOR_PLAYER_LOG:?}"
for argument in "$@"; do
    printf '%s\n' "$argument" >> "$log"
done
printf '%s\n' '--end--' >> "$log"
