#!/usr/bin/env bash
# End to end: the player's file on a share that hangs. The library is on the local disk; the player
# (the recording stand-in) lies behind skalvor-testfs, whose long cache answers the player's stat
# while the share hangs, so that only the exec's opening of the file waits. A track clicked then
# must not freeze the window: typed text shows and the event thread's longest stall stays short
# while the start hangs. Once the start is given up, a warning box names the player and says it
# did not start, and nothing was played. Closed, with the share answering again, a track plays.
set -euo pipefail
# The box's text is read through AT-SPI, which needs a session bus of the test's own.
if [ -z "${SKALVOR_ON_SESSION_BUS:-}" ]; then
    export SKALVOR_ON_SESSION_BUS=1
    exec dbus-run-session -- "$0" "$@"
fi
source "$(dirname "$0")/common.sh"
e2e_begin hung-player "$1"
source "$here/../testfs/testfs.sh"
if ! testfs_usable; then
    echo "hung-player: skipped: $testfs_reason"
    exit 77
fi
shots="$build/screenshots/hung-player"
mkdir -p "$shots"

# What the program printed goes with a failure.
fail() {
    echo "hung-player: FAIL: $*" >&2
    [ -f "$work/skalvor.out" ] && { echo "--- skalvor's output" >&2; cat "$work/skalvor.out" >&2; }
    exit 1
}

lib="$work/lib"
for artist in "Band" "Zed"; do
    for track in 01 02; do
        mkdir -p "$lib/mp3/$artist"
        echo x >"$lib/mp3/$artist/$track Song.mp3"
    done
done
"$build/bin/skalvor-catalogue" "$lib" >/dev/null

# The player's folder behind the share. Its entries and attributes stay in the kernel's cache for
# an hour once looked at, so that finding the player never asks the share; opening it does.
mkdir -p "$work/player-real" "$work/player-share"
cp "$here/../data/recording-player.sh" "$work/player-real/"
chmod +x "$work/player-real/recording-player.sh"
testfs_mount "$work/player-real" "$work/player-share" --attr-timeout 3600 ||
    fail "the test file system did not mount"
player="$work/player-share/recording-player.sh"
stat "$player" >/dev/null
[ -x "$player" ] || fail "the player behind the share is not executable"
mkdir -p "$work/run"
(cd "$work/run" && "$build/bin/skalvor-catalogue" --write-ini "$lib/" "$player" >/dev/null)
export SKALVOR_PLAYER_LOG="$work/player.log"
: >"$SKALVOR_PLAYER_LOG"
export SKALVOR_HEARTBEAT_LOG="$work/heartbeat.log"

start_xvfb
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null
# The registry of accessible applications, started before the program so that it joins it.
/usr/bin/python3 -c "import pyatspi; pyatspi.Registry.getDesktop(0).childCount" >/dev/null 2>&1 || true
(cd "$work/run" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$build/bin/skalvor") >"$work/skalvor.out" 2>&1 &
skalvor=$!
pids+=("$skalvor")
wid=$(timeout 20 xdotool search --sync --name '^Skalvor$' | head -n1) || fail "the window did not appear"
sleep 1

pause() { sleep 0.4; }
click_at() { xdotool mousemove --window "$wid" $(($1 / 15)) $(($2 / 15)) click 1; pause; }
row_y() { echo $(($1 + 15 + $2 * 240 + 120)); } # list top, row: the middle of the row
# Kept off the session bus, the grabs do not join the accessibility bus one after another.
grab() { env -u DBUS_SESSION_BUS_ADDRESS "$build/bin/skalvor-screenshot" --grab-screen "$@" >/dev/null 2>&1; }
shot() { grab "$shots/$1.png" || true; }
# The pixels of Zed's row in the artist list, which typing "ze" selects (see hung-share.sh).
zed_row() {
    grab "$work/row.png" "$wid" 520 163 150 14 || fail "could not grab the artist list"
    sha1sum <"$work/row.png"
}
# Requests to open a file that the share has not answered.
opens_waiting() { testfs_send counts | awk '$1 == "in-flight" && $2 == "open" { n = $3 } END { print n + 0 }'; }
stall() { awk '{print $2}' "$SKALVOR_HEARTBEAT_LOG" 2>/dev/null || echo 0; }
# The visible window with this title other than the main window, once it shows (within a minute).
other_window() {
    for _ in $(seq 600); do
        for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            [ "$id" != "$wid" ] && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}
# The program's child that has not yet become the player: skalvor-exec, still in the player's
# exec (or, started without it, the program's own fork).
unexeced_child() {
    local child comm
    for child in $(pgrep -P "$skalvor"); do
        comm="$(cat "/proc/$child/comm" 2>/dev/null)"
        case "$comm" in skalvor | skalvor-exec) echo "$child"; return 0 ;; esac
    done
    return 1
}
# What the program's boxes say, read through AT-SPI as a screen reader does: for each window
# titled Skalvor but the main one, a line "window ROLE" and the names and descriptions within.
box_text() {
    /usr/bin/python3 - <<'EOF'
import sys, time
import pyatspi

def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)

for _ in range(100):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or "skalvor" not in (app.name or "").lower():
            continue
        boxes = [w for w in walk(app) if w.name == "Skalvor" and
                 w.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)]
        for box in boxes:
            print("window", box.getRoleName())
            for node in walk(box):
                for said in (node.name, node.description):
                    if said and said != "Skalvor":
                        print(said)
        if boxes:
            sys.exit(0)
    time.sleep(0.1)
sys.exit("no box titled Skalvor on the accessibility bus")
EOF
}

click_at 8500 "$(row_y 2175 0)" # Band
shot before
testfs_send reset-counts >/dev/null
testfs_send hang >/dev/null
click_at 3000 "$(row_y 2025 0)" # Band's first track
testfs_send wait-in-flight 1 20 open >/dev/null ||
    fail "starting the player did not open its file on the share: $(testfs_send counts)"
child=$(unexeced_child) || fail "no child of the program waits in its exec"
state="$(awk '{print $3}' "/proc/$child/stat")"
echo "hung-player: child $child in state $state, syscall $(cut -d' ' -f1 "/proc/$child/syscall" 2>/dev/null || echo unknown)"
case "$state" in D | S) ;; *) fail "the child waiting for the share is in state $state" ;; esac
# Found from the kernel's cache, the player was not asked about once the share hung.
for kind in lookup getattr access; do
    [ "$(testfs_count "$kind")" -eq 0 ] || fail "finding the player asked the share: $(testfs_send counts)"
done

# The window answers while the exec waits: typing "ze" selects Zed.
before_typing="$(zed_row)"
click_at 9900 1800 # the search box
xdotool type --delay 60 "ze"
typed=""
for _ in $(seq 50); do
    [ "$(zed_row)" != "$before_typing" ] && { typed=yes; break; }
    sleep 0.1
done
shot typed
# A main thread waiting in the kernel (kernel_clone: a vfork waiting for the child's exec) says why.
[ -n "$typed" ] || fail "typing in the search box did not select Zed while the player's start hung" \
    "(the program's main thread: state $(awk '{print $3}' "/proc/$skalvor/stat"), in $(cat "/proc/$skalvor/wchan"))"
[ "$(unexeced_child)" = "$child" ] || fail "the child left its exec while the share hung"
[ "$(opens_waiting)" -eq 1 ] || fail "the open no longer waits: $(testfs_send counts)"

# Given up, the start is shown as a failure, naming the player, while the share still hangs.
box=$(other_window '^Skalvor$') || fail "no box showed that the player did not start"
sleep 0.5
shot failure-box
said="$(box_text)" || fail "could not read the box through AT-SPI: $said"
printf '%s\n' "$said" | sed 's/^/hung-player: box: /'
echo "$said" | grep -qFx "window alert" || echo "$said" | grep -qFx "window dialog" ||
    fail "the box is not a dialog: $said"
echo "$said" | grep -qF "Player could not be started: \"$player\" (it did not start within 30 seconds" ||
    fail "the box does not say the player did not start: $said"
grep -qF "skalvor: Player could not be started: \"$player\"" "$work/skalvor.out" ||
    fail "stderr does not carry the failure"
[ ! -s "$SKALVOR_PLAYER_LOG" ] || fail "the player ran: $(cat "$SKALVOR_PLAYER_LOG")"
[ "$(opens_waiting)" -eq 1 ] || fail "the share answered before the box: $(testfs_send counts)"

# Closed, and the share answering again, a track clicked plays: the one typing chose.
xdotool windowfocus --sync "$box" 2>/dev/null || true
pause
xdotool key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Skalvor$' | grep -qx "$box" || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Skalvor$' | grep -qx "$box" && fail "Escape did not close the box"
testfs_send release >/dev/null
# The child given up was killed: it ends once the share answers its open (a FUSE request the
# share has taken is waited out even by a killed process), without running the player.
ended() { case "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" in "" | Z) return 0 ;; esac; return 1; }
for _ in $(seq 100); do ended "$child" && break; sleep 0.1; done
ended "$child" || fail "the child given up did not end once the share answered"
click_at 3000 "$(row_y 2025 0)" # Zed's first track
wait_calls 1
expect_call 1 "$lib/mp3/Zed/01 Song.mp3"
sleep 1
[ "$(calls)" -eq 1 ] || fail "the player ran more than once: $(cat "$SKALVOR_PLAYER_LOG")"
shot played
kill -0 "$skalvor" 2>/dev/null || fail "the program ended"

# A frozen event thread would have stalled for the whole hang and logged it once it ran again; a
# working one stalls a few ms. The bound is wide so that a loaded machine cannot fail it.
longest="$(stall)"
echo "hung-player: longest stall of the event thread: ${longest} ms"
[ "$longest" -lt 1000 ] || fail "the event thread stalled ${longest} ms while the player's start hung"
echo "hung-player: passed; screenshots in $shots"
