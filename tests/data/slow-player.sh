#!/bin/sh
# A stand-in player that takes a while before it has the track, longer for earlier tracks
# ("t01.mp3" waits longest): tracks started without waiting for one another would arrive out of
# order. A track named "hang" keeps the command running for 4 s, as a player that became the
# running instance does. Appends the track to SKALVOR_PLAYER_LOG when it has it.
log="${SKALVOR_PLAYER_LOG:?}"
for track in "$@"; do :; done
name="$(basename "$track")"
case "$name" in
    *hang*) sleep 4 ;;
    *) number="$(printf '%s' "$name" | tr -dc 0-9)"
       sleep "$(awk -v n="${number:-0}" 'BEGIN { print (12 - n) * 0.02 }')" ;;
esac
printf '%s\n' "$name" >> "$log"
