#!/usr/bin/env bash
# End to end: start-up and the search caption with the library behind skalvor-testfs, every
# request 40 ms late, the catalogue's folder on a second such share. The real program, in an Xvfb
# server of its own. Started while the music share is held, the window shows playlist mode off
# (Label10 black) from its first paint, and a Ctrl+P pressed meanwhile stays when the library
# answers. Two Search clicks while the catalogue is held, the second with the search box emptied,
# leave the caption as it was before them. Started while the music share is held, on a library
# whose music folder is gone by the time it answers, the window goes, the start fails in a box with
# the message a local library gives, and the program ends with status 1 once the box is closed.
set -euo pipefail
# A session bus of its own: the failure's box is read through AT-SPI. The accessibility bus puts
# its socket in the runtime folder, or without one in ~/.cache, where another session's bus may
# replace it: a runtime folder of its own.
if [ -z "${SKALVOR_E2E_RUNTIME:-}" ]; then
    SKALVOR_E2E_RUNTIME="$(mktemp -d)"
    export SKALVOR_E2E_RUNTIME XDG_RUNTIME_DIR="$SKALVOR_E2E_RUNTIME"
    exec dbus-run-session -- "$0" "$@"
fi
source "$(dirname "$0")/common.sh"
e2e_begin slow-share-startup "$1"
trap 'e2e_cleanup; rm -rf "$SKALVOR_E2E_RUNTIME"' EXIT
source "$here/../testfs/testfs.sh"
if ! testfs_usable; then
    echo "slow-share-startup: skipped: $testfs_reason"
    exit 77
fi
shots="$build/screenshots/slow-share-startup"
rm -rf "$shots"
mkdir -p "$shots"

# The library's real folders and the shares they are read through: the music, and the catalogue's
# folder, which the library reaches through a symbolic link, so that the catalogue can be held
# while the music answers.
real="$work/real"
lib="$work/share"
catalogue_real="$work/catalogue-real"
catalogue_share="$work/catalogue-share"
mkdir -p "$lib" "$catalogue_share"
for artist in Alpha Bravo Charlie; do
    mkdir -p "$real/mp3/$artist"
    for track in 1 2; do echo x >"$real/mp3/$artist/$artist $track.mp3"; done
done
"$build/bin/skalvor-catalogue" "$real" >/dev/null
mv "$real/MP3database" "$catalogue_real"
ln -s "$catalogue_share" "$real/MP3database"
testfs_mount "$catalogue_real" "$catalogue_share" --attr-timeout 0 --delay-ms 40 ||
    fail "the catalogue's share did not mount"
catalogue="$testfs_socket"
testfs_mount "$real" "$lib" --attr-timeout 0 --delay-ms 40 || fail "the music share did not mount"
music="$testfs_socket"
mkdir -p "$work/run"
(cd "$work/run" && "$build/bin/skalvor-catalogue" --write-ini "$lib/" \
    "$here/../data/recording-player.sh" >/dev/null)

share() { # SOCKET COMMAND [ARGUMENT...]: to one share
    local testfs_socket="$1"
    shift
    testfs_send "$@" >/dev/null
}
in_flight() { # SOCKET
    local testfs_socket="$1"
    testfs_count in-flight
}
settle() { testfs_settle "$@" || fail "the library kept being asked for 60 s"; } # SOCKET...
running() { case "$(ps -o stat= -p "$1")" in "" | Z*) return 1 ;; esac; } # gone or a zombie
start_skalvor() {                                                         # sets skalvor and wid
    (cd "$work/run" && exec "$build/bin/skalvor") >"$work/skalvor.out" 2>&1 &
    skalvor=$!
    pids+=("$skalvor")
    wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Skalvor$' | head -n1) ||
        fail "the window did not appear: $(cat "$work/skalvor.out")"
}

# Pixels, in the window's own coordinates: design twips / 15.
shot() { "$build/bin/skalvor-screenshot" --grab-screen "$shots/$1.png" >/dev/null 2>&1 || true; }
grab() { # FILE X Y W H
    "$build/bin/skalvor-screenshot" --grab-screen "$1" "$wid" "$2" "$3" "$4" "$5" >/dev/null 2>&1 ||
        fail "could not grab part of the window"
}
click_at() { xdotool mousemove --window "$wid" $(($1 / 15)) $(($2 / 15)) click 1; }
click_search() { click_at $((8505 + 840)) $((1035 + 210)); } # Label9, " Search !"
# The status caption (Label7, 4770,180 4275x375), as a fingerprint of its pixels; kept as FILE.
caption() { # FILE
    grab "$1" 318 12 285 25
    sha1sum <"$1"
}
# The artist list's first three rows (List1 at 7725,2175): empty until the catalogue is shown.
artist_rows() {
    grab "$work/rows.png" 516 146 150 48
    sha1sum <"$work/rows.png"
}
# Label10, "Playlist on / off" (9540,240 915x690), 4 pixels inside its rounded green corners:
# "off" for black text, "on" for yellow, "undrawn" before its green is painted; anything else says
# what its pixels hold.
playlist_label() { # FILE
    grab "$1" 640 20 53 38
    PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here" /usr/bin/python3 - "$1" <<'EOF'
import sys
import png_pixels
width, height, rows = png_pixels.read(sys.argv[1])
green, yellow, black = 0, 0, 0
for row in rows:
    for r, g, b in row:
        green += g >= r + 40 and g >= b + 40
        yellow += r >= 180 and g >= 180 and b < 110
        black += max(r, g, b) < 60
# The text covers a few hundred of these pixels; its anti-aliased edges blend into the green.
if green < 1000:
    print('undrawn')
elif black >= 50 and yellow == 0:
    print('off')
elif yellow >= 50 and black == 0:
    print('on')
else:
    print(f'unclear (green {green}, yellow {yellow}, black {black})')
EOF
}
wait_playlist_label() { # STATE FILE: polls for up to 30 s, then says what it saw
    local seen=""
    for _ in $(seq 300); do
        seen="$(playlist_label "$2")"
        [ "$seen" = "$1" ] && return 0
        sleep 0.1
    done
    fail "Label10 stayed $seen, not $1"
}

start_xvfb

# Started while the music share is held: playlist mode is off, and shown so, from the first
# paint, which comes while the library is still being read.
share "$music" hang
start_skalvor
state=undrawn
for _ in $(seq 300); do
    state="$(playlist_label "$shots/label-first-paint.png")"
    [ "$state" != undrawn ] && break
    sleep 0.1
done
shot started-held
[ "$(in_flight "$music")" -gt 0 ] || fail "the library answered before the first paint was looked at"
[ "$state" = off ] || fail "at the first paint, while the library was read, Label10 was $state"
empty_rows="$(artist_rows)"
# A Ctrl+P meanwhile turns playlist mode on; the library's answer must not turn it off again.
xdotool windowfocus --sync "$wid"
xdotool key ctrl+p
wait_playlist_label on "$shots/label-ctrl-p.png"
[ "$(in_flight "$music")" -gt 0 ] || fail "the library answered before Ctrl+P was handled"
share "$music" release
for _ in $(seq 600); do [ "$(artist_rows)" != "$empty_rows" ] && break; sleep 0.1; done
[ "$(artist_rows)" != "$empty_rows" ] || fail "the artists never showed: $(cat "$work/skalvor.out")"
settle "$music" "$catalogue"
shot answered
state="$(playlist_label "$shots/label-answered.png")"
[ "$state" = on ] || fail "the library's answer left Label10 $state after Ctrl+P had turned it on"

# Two Search clicks while the catalogue is held, the second with the search box emptied: the
# first says it searches; after the second the caption is what it was before them, and stays so
# when the dropped search's answer comes. Typing "al" chooses Alpha, the first artist, as emptying
# the box does again: the caption says Alpha before the clicks and after them.
xdotool type --delay 60 "al"
settle "$music" "$catalogue"
before="$(caption "$shots/caption-before.png")"
shot before-search
share "$catalogue" hang
click_search
searching="$before"
for _ in $(seq 300); do
    searching="$(caption "$shots/caption-searching.png")"
    [ "$searching" != "$before" ] && break
    sleep 0.1
done
shot searching
[ "$searching" != "$before" ] || fail "the first Search click did not change the caption"
# The search looks for the catalogue through the music share first: given time to get there.
share "$catalogue" wait-in-flight 1 30 || fail "the first search did not wait for the catalogue"
xdotool key --delay 60 BackSpace BackSpace
click_search
# A Ctrl+P sent after the click is handled after it: once Label10 turns black, the click is done.
xdotool key ctrl+p
wait_playlist_label off "$work/label.png"
settle "$music"
shot after-clicks
[ "$(in_flight "$catalogue")" -gt 0 ] || fail "the catalogue answered before the clicks were checked"
after="$(caption "$shots/caption-after-clicks.png")"
[ "$after" != "$searching" ] || fail "after the second click the caption still says it searches"
[ "$after" = "$before" ] || fail "after the second click the caption is not what it was before"
share "$catalogue" release
settle "$music" "$catalogue"
xdotool key ctrl+p
wait_playlist_label on "$work/label.png"
shot search-answered
after="$(caption "$shots/caption-search-answered.png")"
[ "$after" = "$before" ] || fail "the dropped search's answer changed the caption"

kill "$skalvor"
wait "$skalvor" 2>/dev/null || true

# Started while the music share is held; the music folder goes once the window shows, so that
# start-up finds it missing only after that. What a local library without it gives, for comparison:
local_lib="$work/local"
mkdir -p "$local_lib" "$work/run-local"
(cd "$work/run-local" && "$build/bin/skalvor-catalogue" --write-ini "$local_lib/" \
    "$here/../data/recording-player.sh" >/dev/null)
local_status=0
(cd "$work/run-local" && QT_QPA_PLATFORM=offscreen exec "$build/bin/skalvor") \
    >"$work/local.out" 2>&1 || local_status=$?
[ "$local_status" -eq 1 ] || fail "a local library without music ended with $local_status"
expected="$(sed -n 's/^skalvor: //p' "$work/local.out" | tail -n1)"
expected="${expected//"$local_lib/"/"$lib/"}"
[ -n "$expected" ] || fail "a local library without music said nothing: $(cat "$work/local.out")"

gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
share "$music" hang
start_skalvor
shot late-window
[ "$(in_flight "$music")" -gt 0 ] || fail "the library answered before the window showed"
mv "$real/mp3" "$real/mp3.gone"
share "$music" release
box=$(timeout 60 xdotool search --sync --onlyvisible --name '^Skalvor cannot start$' | head -n1) ||
    fail "no box said the start failed: $(cat "$work/skalvor.out")"
sleep 0.5
shot failure-box
xdotool search --onlyvisible --name '^Skalvor$' >/dev/null &&
    fail "the window stayed on screen after the start failed"
shown="$(/usr/bin/python3 - 'Skalvor cannot start' <<'EOF'
# The text of the labels in the top-level window of that name, read as a screen reader reads it.
import sys
import time

import pyatspi


def labels(node, out):
    if node.getRole() == pyatspi.ROLE_LABEL and node.name:
        out.append(node.name)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            labels(child, out)
    return out


for _ in range(300):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or 'skalvor' not in (app.name or '').lower():
            continue
        for i in range(app.childCount):
            top = app.getChildAtIndex(i)
            if top is not None and top.name == sys.argv[1]:
                print('\n'.join(labels(top, [])))
                sys.exit(0)
    time.sleep(0.1)
sys.exit(f'no window named {sys.argv[1]!r} on the accessibility bus')
EOF
)" || fail "could not read the box"
said="$(sed -n 's/^skalvor: //p' "$work/skalvor.out" | grep -v '^the library is not answering' | tail -n1)"
[ "$said" = "$expected" ] ||
    fail "the late failure said [$said]; a local library without music says [$expected]"
[ "$shown" = "$expected" ] ||
    fail "the box said [$shown]; a local library without music says [$expected]"
running "$skalvor" || fail "the program ended before its box was closed"
/usr/bin/python3 "$here/close-window.py" "$box" || fail "could not ask the box to close"
for _ in $(seq 100); do running "$skalvor" || break; sleep 0.1; done
running "$skalvor" && fail "the program went on after its failure's box was closed"
status=0
wait "$skalvor" || status=$?
[ "$status" -eq 1 ] || fail "the late start-up failure ended with status $status"
mv "$real/mp3.gone" "$real/mp3"
echo "slow-share-startup: passed; screenshots in $shots"
