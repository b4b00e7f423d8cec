#!/usr/bin/env bash
# End to end: random play and play whole folder on a library behind skalvor-testfs with every
# request delayed by 40 ms, as on a NAS over a slow link. The real program, in an Xvfb server of its
# own, with the recording player: random play of 20 picks hands the player 20 tracks, the first
# played and the others appended, each once the one before has been handed over; play whole folder,
# clicked while its folder is still being listed, hands over the whole folder in its order.
set -euo pipefail
source "$(dirname "$0")/common.sh"
e2e_begin slow-share-runs "$1"
source "$here/../testfs/testfs.sh"
if ! testfs_usable; then
    echo "slow-share-runs: skipped: $testfs_reason"
    exit 77
fi

real="$work/real"
lib="$work/share"
mkdir -p "$lib"
for artist in Alpha Bravo Charlie Delta; do
    mkdir -p "$real/mp3/$artist"
    for track in 1 2 3; do echo x >"$real/mp3/$artist/$artist $track.mp3"; done
done
echo x >"$real/mp3/Alpha/list.m3u"
"$build/bin/skalvor-catalogue" "$real" >/dev/null
testfs_mount "$real" "$lib" --attr-timeout 0 --delay-ms 40 || fail "the test file system did not mount"
mkdir -p "$work/run"
(cd "$work/run" && "$build/bin/skalvor-catalogue" --write-ini "$lib/" \
    "$here/../data/recording-player.sh" >/dev/null)
export SKALVOR_PLAYER_LOG="$work/player.log"
: >"$SKALVOR_PLAYER_LOG"
# Each pick lists a folder and makes a command line through the slow share: give wait_calls time.
export SKALVOR_E2E_SLOW="${SKALVOR_E2E_SLOW:-20}"

start_xvfb
(cd "$work/run" && exec "$build/bin/skalvor") >"$work/skalvor.out" 2>&1 &
pids+=($!)
wid=$(timeout 60 xdotool search --sync --name '^Skalvor$' | head -n1) || fail "the window did not appear"

click_at() { xdotool mousemove --window "$wid" $(($1 / 15)) $(($2 / 15)) click 1; }
row_y() { echo $(($1 + 15 + $2 * 240 + 120)); } # list top, row: the middle of the row
settle() { testfs_settle || fail "the share kept being asked for 60 s"; }
settle # start-up has read the catalogue

# Random play of 20 picks: the knob goes 1, 2, 5, 10, 20.
for _ in 1 2 3 4; do
    click_at $((4995 + 90 + 142)) $((3465 + 250 + 187)) # Label14
    sleep 0.6                                         # not a double click
done
click_at 5925 3885 # Picture2
wait_calls 20
settle
[ "$(calls)" -eq 20 ] || fail "random play of 20 picks made $(calls) player calls"
first="$(call 1)"
case "$first" in
"$lib/mp3/"*.mp3) ;;
*) fail "the first pick was not played at once: [$first]" ;;
esac
for n in $(seq 2 20); do
    got="$(call "$n")"
    [ "$(printf '%s\n' "$got" | head -n1)" = "/ADD" ] || fail "pick $n was not appended: [$got]"
    case "$(printf '%s\n' "$got" | tail -n1)" in
    "$lib/mp3/"*.mp3) ;;
    *) fail "pick $n handed over [$got]" ;;
    esac
done
grep -q "stopped" "$work/skalvor.out" && fail "a run stopped: $(cat "$work/skalvor.out")"

# Play whole folder, clicked at once after choosing Bravo, while its folder is still being listed.
: >"$SKALVOR_PLAYER_LOG"
click_at 8500 "$(row_y 2175 1)" # Bravo
click_at 5925 2895              # Picture3
wait_calls 3
settle
[ "$(calls)" -eq 3 ] || fail "play whole folder made $(calls) player calls"
expect_call 1 "$lib/mp3/Bravo/Bravo 1.mp3"
expect_call 2 "/ADD
$lib/mp3/Bravo/Bravo 2.mp3"
expect_call 3 "/ADD
$lib/mp3/Bravo/Bravo 3.mp3"
grep -q "stopped\|still being read" "$work/skalvor.out" &&
    fail "play whole folder did not wait for its folder: $(cat "$work/skalvor.out")"
echo "slow-share-runs: passed"
