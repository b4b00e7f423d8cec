#!/usr/bin/env bash
# End to end with a real player: the real skalvor, in an Xvfb server of its own, plays a whole
# folder of twelve tracks with odd names through skalvor-player to an MPD of this test's own (null
# audio output, reached only on a Unix socket in the test folder). MPD's playlist must then hold
# the twelve absolute paths in the folder's order. Every wait is for a condition, with a generous
# bound; the MPD is stopped however the test ends.
# usage: mpd-folder.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/common.sh"
e2e_begin mpd-folder "$1"
# Runs COMMAND every 0.1 s until it succeeds, for at most SECONDS.
wait_until() { # SECONDS COMMAND...
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}

# The library: one artist, twelve tracks of MP3 silence (MPD reads each file it is given).
names=("01 play now.mp3" '02 "double quoted".mp3' "03 it's single.mp3" "04 Æøå.mp3"
    '05 $HOME.mp3' "06 a;b.mp3" "07 #hash.mp3" "08 a%20b.mp3" "09 what?.mp3" "10 -ten.mp3"
    "11 {path} {uri}.mp3" "12 twelve.mp3")
band="$work/lib/mp3/Band"
mkdir -p "$band" "$work/run" "$work/mpd-music"
chmod 700 "$work/run"
{ printf '\xff\xfb\x90\x00'; head -c 413 /dev/zero; } >"$work/silence.mp3"
for _ in $(seq 10); do cat "$work/silence.mp3" "$work/silence.mp3" >"$work/double" && mv "$work/double" "$work/silence.mp3"; done
for name in "${names[@]}"; do cp "$work/silence.mp3" "$band/$name"; done
expected=$(for name in "${names[@]}"; do echo "$band/$name"; done)
"$build/bin/skalvor-catalogue" "$work/lib" >/dev/null
(cd "$work/run" && "$build/bin/skalvor-catalogue" --write-ini "$work/lib/" "$build/bin/skalvor-player" >/dev/null)

# MPD takes files outside its (empty) music folder only from a client on its Unix socket; with
# only a socket to bind to it opens no TCP port.
cat >"$work/mpd.conf" <<CONF
music_directory "$work/mpd-music"
db_file "$work/mpd.db"
log_file "$work/mpd.log"
bind_to_address "$work/mpd.socket"
zeroconf_enabled "no"
audio_output {
    type "null"
    name "null"
}
CONF
mpd --no-daemon "$work/mpd.conf" 2>"$work/mpd.stderr" &
pids+=($!)
export MPD_HOST="$work/mpd.socket" SKALVOR_PLAYER=mpd XDG_RUNTIME_DIR="$work/run"
wait_until 60 mpc -q status 2>/dev/null || fail "MPD did not start: $(cat "$work/mpd.stderr" "$work/mpd.log" 2>/dev/null)"

start_xvfb

(cd "$work/run" && exec "$build/bin/skalvor") >"$work/skalvor.out" 2>&1 &
pids+=($!)
# The artist list is filled before the window is shown, and X delivers the clicks in order, so
# once the window is on screen the two clicks need no pause between them.
wid=$(timeout 120 xdotool search --sync --onlyvisible --name '^Skalvor$' | head -n1) ||
    fail "the window did not appear: $(cat "$work/skalvor.out")"
# Window pixels are the design's twips / 15: the artist list's first row, then "All".
xdotool mousemove --window "$wid" 600 154 click 1
xdotool mousemove --window "$wid" 395 193 click 1

playlist() { mpc -f '%file%' playlist; }
holds_the_folder() { [ "$(playlist)" = "$expected" ]; }
wait_until 180 holds_the_folder ||
    fail "MPD's playlist is not the folder in order (-expected +got):
$(diff <(echo "$expected") <(playlist) | sed -n 's/^[<>]/  &/p')
skalvor said: $(cat "$work/skalvor.out")"
kill -0 "${pids[2]}" || fail "skalvor ended: $(cat "$work/skalvor.out")"
echo "mpd-folder: MPD's playlist holds the folder's twelve tracks in order"
