#!/usr/bin/env bash
# End to end: the library on a share that hangs. The real program, in an Xvfb server of its own,
# reads its library through skalvor-testfs. With the share hanging, a click on an artist and typing
# in the search box must not freeze the window: the typed text shows while the share still hangs,
# the event thread's longest stall stays short, and the caption says the library is not answering.
# Released, the share's answer fills the track list, and a track plays. Started while the share
# hangs, the window opens all the same and fills once the share answers. Closed while a read
# hangs, the program ends.
set -euo pipefail
source "$(dirname "$0")/common.sh"
e2e_begin hung-share "$1"
source "$here/../testfs/testfs.sh"
if ! testfs_usable; then
    echo "hung-share: skipped: $testfs_reason"
    exit 77
fi
shots="$build/screenshots/hung-share"
mkdir -p "$shots"

# The library's real folder, and the share it is read through.
real="$work/real"
lib="$work/share"
mkdir -p "$lib"
for artist in "Artist 0001" "Artist 0002" "Artist 0003" "Zed"; do
    for track in 01 02; do
        mkdir -p "$real/mp3/$artist"
        echo x >"$real/mp3/$artist/$track Song.mp3"
    done
done
"$build/bin/skalvor-catalogue" "$real" >/dev/null
testfs_mount "$real" "$lib" --attr-timeout 0 || fail "the test file system did not mount"
mkdir -p "$work/run"
(cd "$work/run" && "$build/bin/skalvor-catalogue" --write-ini "$lib/" \
    "$here/../data/recording-player.sh" >/dev/null)
export SKALVOR_PLAYER_LOG="$work/player.log"
: >"$SKALVOR_PLAYER_LOG"
export SKALVOR_HEARTBEAT_LOG="$work/heartbeat.log"

start_xvfb
(cd "$work/run" && exec "$build/bin/skalvor") >"$work/skalvor.out" 2>&1 &
skalvor=$!
pids+=($skalvor)
wid=$(timeout 20 xdotool search --sync --name '^Skalvor$' | head -n1) || fail "the window did not appear"
sleep 1

click_at() { xdotool mousemove --window "$wid" $(($1 / 15)) $(($2 / 15)) click 1; }
row_y() { echo $(($1 + 15 + $2 * 240 + 120)); } # list top, row: the middle of the row
shot() { "$build/bin/skalvor-screenshot" --grab-screen "$shots/$1.png" >/dev/null 2>&1 || true; }
play_zed_first_track() { # the window is up; typing "ze" chooses Zed, then its first track plays
    click_at 9900 1800 # the search box
    xdotool type --delay 60 "ze"
    for _ in $(seq 100); do [ "$(testfs_count in-flight)" -eq 0 ] && break; sleep 0.1; done
    sleep 1
    : >"$SKALVOR_PLAYER_LOG"
    click_at 3000 "$(row_y 2025 0)" # the first track
    for _ in $(seq 100); do grep -q -- '--end--' "$SKALVOR_PLAYER_LOG" && break; sleep 0.1; done
    grep -q -- '--end--' "$SKALVOR_PLAYER_LOG" || fail "no track played after the share came back"
    got="$(awk '/^--end--$/{exit} {print}' "$SKALVOR_PLAYER_LOG")"
    [ "$got" = "$lib/mp3/Zed/01 Song.mp3" ] || fail "the first track played was [$got]"
}
# The pixels of Zed's row in the artist list (design: list at 7725,2175 twips, rows of 240), which
# typing "ze" selects: they change only once the typed text has been handled. (The search box
# itself would change with its blinking cursor alone.)
zed_row() {
    "$build/bin/skalvor-screenshot" --grab-screen "$work/row.png" "$wid" 520 195 150 14 \
        >/dev/null 2>&1 || fail "could not grab the artist list"
    sha1sum <"$work/row.png"
}
stall() { awk '{print $2}' "$SKALVOR_HEARTBEAT_LOG" 2>/dev/null || echo 0; }

shot before
testfs_send hang >/dev/null
click_at 8500 "$(row_y 2175 2)"                               # Artist 0003
before_typing="$(zed_row)"
click_at 9900 1800                                            # the search box
xdotool type --delay 60 "ze"
typed=""
for _ in $(seq 50); do
    now="$(zed_row)"
    [ "$now" != "$before_typing" ] && { typed=yes; break; }
    sleep 0.1
done
shot typed
[ "$(testfs_count in-flight)" -gt 0 ] || fail "the share answered while it was meant to hang"
[ -n "$typed" ] || fail "typing in the search box did not select Zed while the share hung ($(cat "$work/skalvor.out"))"
for _ in $(seq 100); do
    grep -q "the library is not answering" "$work/skalvor.out" && break
    sleep 0.1
done
grep -q "the library is not answering: no answer for 2000 ms from $lib/mp3/" "$work/skalvor.out" ||
    fail "the caption never said the library is not answering: $(cat "$work/skalvor.out")"
shot not-answering
testfs_send release >/dev/null
# Typing "ze" jumped the artist list to Zed; its tracks come with the share's answer.
for _ in $(seq 100); do [ "$(testfs_count in-flight)" -eq 0 ] && break; sleep 0.1; done
sleep 1
click_at 3000 "$(row_y 2025 0)" # the first track
for _ in $(seq 100); do grep -q -- '--end--' "$SKALVOR_PLAYER_LOG" && break; sleep 0.1; done
grep -q -- '--end--' "$SKALVOR_PLAYER_LOG" || fail "no track played after the share came back"
got="$(awk '/^--end--$/{exit} {print}' "$SKALVOR_PLAYER_LOG")"
[ "$got" = "$lib/mp3/Zed/01 Song.mp3" ] || fail "the first track played was [$got]"
shot released
# A frozen event thread would have stalled for the whole hang (seconds) and logged it once it ran
# again; a working one stalls a few ms. The bound is wide so that a loaded machine cannot fail it.
longest="$(stall)"
echo "hung-share: longest stall of the event thread: ${longest} ms"
[ "$longest" -lt 1000 ] || fail "the event thread stalled ${longest} ms while the share hung"

# Started while the share hangs: the window must open, not wait for the share.
kill "$skalvor"
wait "$skalvor" 2>/dev/null || true
for _ in $(seq 50); do xdotool search --name '^Skalvor$' >/dev/null 2>&1 || break; sleep 0.1; done
testfs_send hang >/dev/null
(cd "$work/run" && exec "$build/bin/skalvor") >"$work/skalvor.out" 2>&1 &
skalvor=$!
pids+=($skalvor)
wid=$(timeout 20 xdotool search --sync --name '^Skalvor$' | head -n1) ||
    fail "the window did not open while the share hung: $(cat "$work/skalvor.out")"
sleep 1
shot started-hung
[ "$(testfs_count in-flight)" -gt 0 ] || fail "the share answered while it was meant to hang"
testfs_send release >/dev/null
play_zed_first_track
shot started-hung-released

# Closed as a window manager closes it, while an artist's folder is still being read from the
# hung share: the program ends at once, with nothing left waiting for the share.
testfs_send hang >/dev/null
click_at 8500 "$(row_y 2175 0)" # Artist 0001
for _ in $(seq 50); do [ "$(testfs_count in-flight)" -gt 0 ] && break; sleep 0.1; done
[ "$(testfs_count in-flight)" -gt 0 ] || fail "the click read nothing from the share"
/usr/bin/python3 "$here/close-window.py" "$wid" || fail "could not ask the window to close"
running() { case "$(ps -o stat= -p "$1")" in "" | Z*) return 1 ;; esac; } # ended: gone or a zombie
for _ in $(seq 100); do running "$skalvor" || break; sleep 0.1; done
if running "$skalvor"; then
    fail "the program did not end within 10 s of its window closing while the share hung"
fi
# Its thread waiting in the share is ended by the kernel once the share answers; only then can
# the program's status be had.
testfs_send release >/dev/null
status=0
wait "$skalvor" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/skalvor.out")"
# Started while the share hangs, on a library whose music folder turns out missing once the share
# answers: the window shows meanwhile, then the start fails as it does when the library answers at
# once, with the same message and status 1, and no window is left behind.
testfs_send hang >/dev/null
mv "$real/mp3" "$real/mp3.away"
export SKALVOR_HEARTBEAT_LOG="$work/heartbeat-late.log"
(cd "$work/run" && QT_QPA_PLATFORM=offscreen exec "$build/bin/skalvor") >"$work/late.out" 2>&1 &
late=$!
pids+=($late)
for _ in $(seq 100); do [ -s "$SKALVOR_HEARTBEAT_LOG" ] && break; sleep 0.1; done
[ -s "$SKALVOR_HEARTBEAT_LOG" ] || fail "the window did not show while the share hung: $(cat "$work/late.out")"
testfs_send release >/dev/null
for _ in $(seq 200); do running "$late" || break; sleep 0.1; done
running "$late" && fail "the program went on after its music folder turned out missing"
status=0
wait "$late" || status=$?
[ "$status" -eq 1 ] || fail "a late start-up failure ended with status $status: $(cat "$work/late.out")"
grep -q "music folder" "$work/late.out" || fail "the failure was not told: $(cat "$work/late.out")"
mv "$real/mp3.away" "$real/mp3"
echo "hung-share: passed"
