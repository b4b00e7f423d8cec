#!/usr/bin/env bash
# The bridge's MPRIS2 path against stand-in players (fake-mpris-player.py) on a session bus of its
# own: the running player is used when no player of the table is installed, play now is OpenUri,
# append is AddTrack after the last track where the player has a track list and a one-line
# refusal where it has none, and a player that takes a call but does nothing is reported.
# usage: mpris-fallback.sh SKALVOR-PLAYER
set -euo pipefail
if [ -z "${SKALVOR_TEST_OWN_BUS:-}" ]; then
    exec env SKALVOR_TEST_OWN_BUS=1 dbus-run-session -- "$0" "$@"
fi
bridge="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
fakes=()
cleanup() {
    for pid in "${fakes[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "mpris-fallback: FAIL: $*" >&2; exit 1; }

# The bridge's queue of calls lives here, and no program of the table is on PATH.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/empty"
bare=(env -u SKALVOR_PLAYER PATH="$work/empty")

names=("01 play now.mp3" '02 "double quoted".mp3' "03 it's single.mp3" "-04 leading dash.mp3"
    "05 Æøå.mp3" '06 $HOME.mp3' "07 a;b.mp3" "08 #hash.mp3" "09 a%20b.mp3" "10 what?.mp3"
    '11 back\slash.mp3' "12 {path} {uri}.mp3")
music="$work/music"
mkdir "$music"
for name in "${names[@]}"; do : >"$music/$name"; done

start_fake() { # NAME MODE
    "$here/fake-mpris-player.py" "$1" "$2" "$work/$1.log" &
    fakes+=($!)
    for _ in $(seq 200); do
        gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.NameHasOwner "org.mpris.MediaPlayer2.$1" 2>/dev/null |
            grep -q true && return 0
        sleep 0.1
    done
    fail "the stand-in player $1 did not come onto the bus"
}
# A refusal: non-zero, one line on stderr, holding the words wanted.
expect_refusal() { # WHAT WANTED COMMAND...
    local what=$1 wanted=$2 out rc
    shift 2
    out=$("$@" 2>&1 >/dev/null) && rc=0 || rc=$?
    [ "$rc" -ne 0 ] || fail "$what: the bridge succeeded"
    [ "$(wc -l <<<"$out")" -eq 1 ] || fail "$what: more than one line: $out"
    grep -qF -- "$wanted" <<<"$out" || fail "$what: expected \"$wanted\", got: $out"
}

# One player without a track list, and none of the table installed: it is the one used.
start_fake nolist nolist
list=$("${bare[@]}" "$bridge" --list) || fail "--list: $list"
grep -qE '^mpris:nolist +running .*append: no' <<<"$list" || fail "--list lacks mpris:nolist: $list"
grep -qx 'will use: mpris:nolist' <<<"$list" || fail "--list would not use mpris:nolist: $list"
for name in "${names[@]}"; do
    (cd "$music" && "${bare[@]}" "$bridge" "$name") || fail "play now $name"
done
diff <(for name in "${names[@]}"; do echo "OpenUri $music/$name"; done) "$work/nolist.log" ||
    fail "OpenUri did not get every path intact"
expect_refusal "append without a track list" "offers no way to append over MPRIS2" \
    "${bare[@]}" "$bridge" /ADD "$music/${names[1]}"

# A player with a track list, named either way: 11 appends land after one another, in order.
start_fake list list
SKALVOR_PLAYER=mpris:org.mpris.MediaPlayer2.list "$bridge" "$music/${names[0]}" || fail "play now"
for name in "${names[@]:1}"; do
    (cd "$music" && SKALVOR_PLAYER=mpris:list "$bridge" /ADD "$name") || fail "append $name"
done
diff <(for name in "${names[@]}"; do echo "$music/$name"; done) "$work/list.log.list" ||
    fail "the track list is not the twelve tracks in order"
grep -q "^AddTrack $music/${names[11]} after /org/skalvor/fake/track/11\$" "$work/list.log" ||
    fail "the last append did not go after the last track: $(tail -n 2 "$work/list.log")"

# A player that takes the calls and does nothing, and a name nobody holds.
start_fake deaf deaf
expect_refusal "OpenUri ignored" "did not make it current" \
    env SKALVOR_PLAYER=mpris:deaf "$bridge" "$music/${names[0]}"
expect_refusal "AddTrack ignored" "its track list did not show it" \
    env SKALVOR_PLAYER=mpris:deaf "$bridge" /ADD "$music/${names[0]}"
expect_refusal "nobody holds the name" "no player holds org.mpris.MediaPlayer2.absent" \
    env SKALVOR_PLAYER=mpris:absent "$bridge" "$music/${names[0]}"
expect_refusal "no name" "needs a name" env SKALVOR_PLAYER=mpris: "$bridge" "$music/${names[0]}"
echo "mpris-fallback: all steps passed"
