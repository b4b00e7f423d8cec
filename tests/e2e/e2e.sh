#!/usr/bin/env bash
# End to end: the real skalvor binary in an Xvfb server of its own, driven with xdotool at the
# positions of the window design, handing tracks to a recording stand-in player.
set -euo pipefail
source "$(dirname "$0")/common.sh"
e2e_begin e2e "$1"
shots="$build/screenshots/e2e"
mkdir -p "$shots"

# The library: ABBA (two tracks and a playlist), Blue (one track with a cover), Zappa (two).
lib="$work/lib"
for f in ABBA/a1.mp3 ABBA/a2.mp3 ABBA/ABBA.m3u Blue/x.mp3 Zappa/z1.mp3 Zappa/z2.mp3; do
    mkdir -p "$lib/mp3/$(dirname "$f")"
    echo x > "$lib/mp3/$f"
done
QT_QPA_PLATFORM=offscreen "$build/bin/skalvor-screenshot" --icon "$lib/mp3/Blue/x.jpg"
"$build/bin/skalvor-catalogue" "$lib" >/dev/null
mkdir -p "$work/run"
(cd "$work/run" && "$build/bin/skalvor-catalogue" --write-ini "$lib/" "$here/../data/recording-player.sh" >/dev/null)
export SKALVOR_PLAYER_LOG="$work/player.log"
: > "$SKALVOR_PLAYER_LOG"

start_xvfb

# SKALVOR_E2E_WRAPPER runs the program under a tool (valgrind); SKALVOR_E2E_SLOW stretches every
# wait by that factor for it.
slow="${SKALVOR_E2E_SLOW:-1}"
read -r -a wrapper <<< "${SKALVOR_E2E_WRAPPER:-}"
(cd "$work/run" && exec "${wrapper[@]}" "$build/bin/skalvor") >"$work/skalvor.out" 2>&1 &
pids+=($!)
wid=$(timeout $((20 * slow)) xdotool search --sync --name '^Skalvor$' | head -n1) || fail "the window did not appear"
sleep "$slow"

# Window coordinates of a design point in twips.
pause() { sleep "$(awk -v s="$slow" 'BEGIN {print 0.4 * s}')"; }
click_at() { xdotool mousemove --window "$wid" $(( $1 / 15 )) $(( $2 / 15 )) click 1; pause; }
double_click_at() {
    xdotool mousemove --window "$wid" $(( $1 / 15 )) $(( $2 / 15 )) click --repeat 2 --delay 60 1
    pause
}
row_y() { echo $(( $1 + 15 + $2 * 240 + 120 )); } # list top, row: the middle of the row
shot() { "$build/bin/skalvor-screenshot" --grab-screen "$shots/$1.png" >/dev/null 2>&1 || true; }

mp3="$lib/mp3"
shot start

# A letter button, then a track: the play form.
click_at $((10140 + 165)) $((2160 + 315 + 165))            # "B"
click_at 3000 "$(row_y 2025 0)"                              # x.mp3
wait_calls 1
expect_call 1 "$mp3/Blue/x.mp3"
sleep 0.5
shot cover

# Playlist mode on, the same track: the add form.
click_at 10000 540                                           # Label10
click_at 3000 "$(row_y 2025 0)"
wait_calls 2
expect_call 2 "/ADD
$mp3/Blue/x.mp3"
click_at 10000 540                                           # playlist mode off

# Play whole folder on ABBA: one play and the other track appended; no playlist file.
click_at 9000 "$(row_y 2175 0)"                              # ABBA
click_at 5925 2895                                           # Picture3
wait_calls 4
expect_call 3 "$mp3/ABBA/a1.mp3"
expect_call 4 "/ADD
$mp3/ABBA/a2.mp3"

# A search, then a press on the hit.
click_at 10020 1800                                          # Text1
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --delay 80 ctrl+a BackSpace
xdotool type --delay 80 "z1"
click_at 9345 1245                                           # Label9
shot search
click_at 3000 "$(row_y 2040 0)"                              # the hit in List3
wait_calls 5
expect_call 5 "$mp3/Zappa/z1.mp3"
click_at 9345 1245                                           # the same text hides the panel

# The exclusion editor: add ABBA and Zappa, save, and check the bytes.
click_at 795 727                                             # Label17
double_click_at 9000 "$(row_y 2175 0)"                       # ABBA
double_click_at 9000 "$(row_y 2175 2)"                       # Zappa
shot editor
click_at 795 727                                             # save
record() { printf "\\$(printf '%03o' ${#1})\\000%s" "$1"; head -c $((148 - ${#1})) /dev/zero; }
expected="$work/expected.dta"
{ record ABBA; record Zappa; } > "$expected"
cmp -s "$expected" "$lib/exclude.dta" || fail "exclude.dta does not hold ABBA and Zappa"

# Random play, two picks: every pick from Blue, the only artist not excluded.
click_at $((4995 + 90 + 142)) $((3465 + 250 + 187))          # Label14: 1 -> 2
click_at 5925 3885                                           # Picture2
wait_calls 7
expect_call 6 "$mp3/Blue/x.mp3"
expect_call 7 "/ADD
$mp3/Blue/x.mp3"
shot random

# The editor again: a double-click on ABBA removes ABBA alone, not the row that moves up under
# the pointer as well.
click_at 795 727                                             # Label17
double_click_at 3000 "$(row_y 2040 0)"                       # ABBA in List3
shot editor-removed
click_at 795 727                                             # save
record Zappa > "$expected"
cmp -s "$expected" "$lib/exclude.dta" ||
    fail "exclude.dta should hold Zappa alone: $(od -c "$lib/exclude.dta" | head -n 3)"
kill -0 "${pids[1]}" || fail "skalvor ended: $(cat "$work/skalvor.out")"
if [ -n "${SKALVOR_E2E_LOG:-}" ]; then
    kill -TERM "${pids[1]}" 2>/dev/null || true
    wait "${pids[1]}" 2>/dev/null || true
    cp "$work/skalvor.out" "$SKALVOR_E2E_LOG"
fi
echo "e2e: all steps passed; screenshots in $shots"
