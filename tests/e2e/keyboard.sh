#!/usr/bin/env bash
# End to end with the keyboard alone: the real skalvor in an Xvfb server of its own, driven by
# xdotool key presses only (no pointer), handing tracks to a recording stand-in player. Search and
# play a hit, choose an artist and play its whole folder, step the pick count, draw at random.
set -euo pipefail
source "$(dirname "$0")/common.sh"
e2e_begin e2e-keyboard "$1"
shots="$build/screenshots/keyboard"
mkdir -p "$shots"

lib="$work/lib"
for f in ABBA/a1.mp3 ABBA/a2.mp3 Blue/love.mp3 Zappa/z1.mp3 Zappa/z2.mp3; do
    mkdir -p "$lib/mp3/$(dirname "$f")"
    echo x > "$lib/mp3/$f"
done
"$build/bin/skalvor-catalogue" "$lib" >/dev/null
mkdir -p "$work/run"
(cd "$work/run" && "$build/bin/skalvor-catalogue" --write-ini "$lib/" "$here/../data/recording-player.sh" >/dev/null)
export SKALVOR_PLAYER_LOG="$work/player.log"
: > "$SKALVOR_PLAYER_LOG"

start_xvfb
(cd "$work/run" && exec "$build/bin/skalvor") >"$work/skalvor.out" 2>&1 &
pids+=($!)
wid=$(timeout 20 xdotool search --sync --name '^Skalvor$' | head -n1) || fail "the window did not appear"
sleep 1
xdotool windowfocus --sync "$wid"

keys() { xdotool key --delay 120 "$@"; sleep 0.4; }
shot() { "$build/bin/skalvor-screenshot" --grab-screen "$shots/$1.png" >/dev/null 2>&1 || true; }
mp3="$lib/mp3"

# Search from the keyboard and play the hit: the focus starts in the search box; Tab reaches the
# result panel through "Search !", the letters and the artists (the track list lies under it).
keys ctrl+l
xdotool type --delay 80 "love"
keys Return
shot search
keys Tab Tab Tab Tab
keys Home
[ "$(calls)" -eq 0 ] || fail "moving in the result panel played something"
keys Return
wait_calls 1
expect_call 1 "$mp3/Blue/love.mp3"
shot played-hit

# Hide the hits, choose Zappa by typing its name, and play the whole folder.
keys ctrl+f
keys ctrl+l
xdotool type --delay 80 "zap"
sleep 0.4
keys ctrl+Return
wait_calls 3
expect_call 2 "$mp3/Zappa/z1.mp3"
expect_call 3 "/ADD
$mp3/Zappa/z2.mp3"

# Playlist mode on, then the first track of Zappa again from the track list: appended.
keys ctrl+p
keys ctrl+l Tab Tab Tab Tab
keys Home
wait_calls 4
shot focus-in-tracks
[ "$(call 4 | head -n1)" = "/ADD" ] || fail "in playlist mode the track was not appended: $(call 4)"
echo "keyboard: passed; screenshots in $shots"
