#!/bin/bash
# run-player-tests.sh: checks skalvor-player against real players, end to end. It installs the
# players (Debian packages, only those missing), builds the bridge, then for each player, in its
# own X server, session bus and home folder: play one track with the player not running, append
# eleven more one call after another, read the playlist back from the player and compare paths,
# play another now; then, afresh, four calls that overlap must arrive in order; then, afresh,
# Skalvor itself plays a whole folder of twelve tracks through the bridge, in order. The file names
# carry quotes, a leading dash, non-ASCII, $ ; # %20 ? a backslash and the bridge's own {path}.
# mpris-PLAYER checks the bridge's MPRIS2 path instead, with that player started by the check:
# every name played now, and appends refused or made as the player's MPRIS2 interface allows.
#
# usage: tools/run-player-tests.sh [PLAYER...]      (default: every player below)
# Prints one PASS/FAIL line per player and exits non-zero if any failed. Run as root it does the
# checks as the user skalvor-test, since VLC refuses to run as root.
set -u

table_players=(audacious strawberry clementine quodlibet rhythmbox qmmp elisa vlc mpv mpd cmus)
mpris_players=(mpris-vlc mpris-strawberry)
all_players=("${table_players[@]}" "${mpris_players[@]}")
declare -A package=([audacious]=audacious [vlc]=vlc [mpv]=mpv [mpd]="mpd mpc" [cmus]="cmus xterm"
    [strawberry]=strawberry [clementine]=clementine [quodlibet]=quodlibet [qmmp]=qmmp
    [rhythmbox]="rhythmbox rhythmbox-plugins" [elisa]=elisa [mpris-vlc]=vlc
    [mpris-strawberry]=strawberry)
here=$(cd "$(dirname "$0")" && pwd)

# ---- one player, inside xvfb-run and dbus-run-session -------------------------------------

uri_to_path() { /usr/bin/python3 -c '
import sys, urllib.parse
for line in sys.stdin:
    line = line.rstrip("\n")
    print(urllib.parse.unquote(line[7:]) if line.startswith("file://") else line)'; }

mpris_current() {
    gdbus call --session -d "org.mpris.MediaPlayer2.$1" -o /org/mpris/MediaPlayer2 \
        -m org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player Metadata | mpris_urls
}
mpris_urls() { /usr/bin/python3 -c '
import re, sys
for quote, url in re.findall(r"\x27xesam:url\x27: <(?:<)?([\x27\"])(.*?)\1", sys.stdin.read()):
    print(url)' | uri_to_path; }
mpris_quit() {
    gdbus call --session -d "org.mpris.MediaPlayer2.$1" -o /org/mpris/MediaPlayer2 \
        -m org.mpris.MediaPlayer2.Quit >/dev/null 2>&1
}

mpv_get() {
    /usr/bin/python3 - "$SKALVOR_MPV_SOCKET" "$1" <<'EOF'
import json, socket, sys
s = socket.socket(socket.AF_UNIX); s.settimeout(10); s.connect(sys.argv[1])
s.sendall(json.dumps({"command": ["get_property", sys.argv[2]], "request_id": 5}).encode() + b"\n")
data = b""
while True:
    data += s.recv(65536)
    for line in data.split(b"\n")[:-1]:
        reply = json.loads(line)
        if reply.get("request_id") == 5:
            value = reply.get("data")
            for item in value if isinstance(value, list) else [value]:
                print(item["filename"] if isinstance(item, dict) else item)
            sys.exit(0)
EOF
}

# Per player: setup_P (config in $HOME, before anything runs), playlist_P (every path in the
# playlist, in order) or saved_playlist_P (the same, read once it has quit), current_P (the path
# it is playing) and quit_P.
setup_audacious() { :; }
playlist_audacious() {
    local n i
    n=$(audtool playlist-length) || return 1
    for ((i = 1; i <= n; i++)); do audtool playlist-song-filename "$i"; done
}
current_audacious() { audtool current-song-filename; }
quit_audacious() { audtool shutdown; }

# VLC's MPRIS2 track list lags behind its playlist, so the playlist is read over its web interface.
vlc_port=$((20000 + $$ % 20000))
setup_vlc() {
    mkdir -p "$HOME/.config/vlc" && printf '%s\n' aout=dummy vout=dummy extraintf=http \
        http-host=127.0.0.1 "http-port=$vlc_port" http-password=skalvor >"$HOME/.config/vlc/vlcrc"
}
playlist_vlc() {
    /usr/bin/python3 - "$vlc_port" <<'EOF' | uri_to_path
import base64, json, sys, urllib.request
request = urllib.request.Request("http://127.0.0.1:%s/requests/playlist.json" % sys.argv[1],
    headers={"Authorization": "Basic " + base64.b64encode(b":skalvor").decode()})
tree = json.load(urllib.request.urlopen(request, timeout=10))
for node in tree["children"]:
    if node["name"] == "Playlist":
        for item in node["children"]:
            print(item["uri"])
EOF
}
current_vlc() { mpris_current vlc; }
quit_vlc() { mpris_quit vlc; }

setup_mpv() { mkdir -p "$HOME/.config/mpv" && printf 'ao=null\n' >"$HOME/.config/mpv/mpv.conf"; }
playlist_mpv() { mpv_get playlist; }
current_mpv() { mpv_get path; }
quit_mpv() { /usr/bin/python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(b"{\"command\":[\"quit\"]}\n")' "$SKALVOR_MPV_SOCKET"; }

setup_mpd() {
    mkdir -p "$HOME/.config/mpd" "$HOME/mpd"
    cat >"$HOME/.config/mpd/mpd.conf" <<EOF
music_directory "$HOME/mpd/music"
db_file "$HOME/mpd/database"
pid_file "$HOME/mpd/pid"
state_file "$HOME/mpd/state"
bind_to_address "$MPD_HOST"
audio_output {
    type "null"
    name "null"
}
EOF
    mkdir -p "$HOME/mpd/music"
}
playlist_mpd() { mpc -f '%file%' playlist | uri_to_path; }
current_mpd() { mpc -f '%file%' current | uri_to_path; }
quit_mpd() { mpd --kill; }

setup_cmus() { :; }
# The track played now is not in any list; the appended ones are in the play queue.
playlist_cmus() {
    current_cmus
    cmus-remote -C "save -q $HOME/queue.m3u" && grep -v '^#' "$HOME/queue.m3u"
}
current_cmus() { cmus-remote -Q | sed -n 's/^file //p'; }
quit_cmus() { cmus-remote -C quit; }

# Strawberry and Clementine keep their playlists in SQLite; their MPRIS2 track lists stay empty.
playlist_db() { # DATABASE COLUMN
    /usr/bin/python3 - "$@" <<'EOF' | uri_to_path
import sqlite3, sys
db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
rows = db.execute("select %s from playlist_items where playlist = (select playlist from "
                  "playlist_items order by rowid desc limit 1) order by rowid" % sys.argv[2])
for (url,) in rows:
    print(url.decode() if isinstance(url, bytes) else url)
EOF
}
setup_strawberry() { :; }
playlist_strawberry() { playlist_db "$HOME/.local/share/strawberry/strawberry/strawberry.db" url; }
current_strawberry() { mpris_current strawberry; }
quit_strawberry() { mpris_quit strawberry; }
setup_clementine() { :; }
playlist_clementine() { playlist_db "$HOME/.config/Clementine/clementine.db" filename; }
current_clementine() { mpris_current clementine; }
quit_clementine() { mpris_quit clementine; }

setup_quodlibet() { :; }
playlist_quodlibet() { current_quodlibet && quodlibet --print-queue | uri_to_path; }
current_quodlibet() { quodlibet --print-playing '<~filename>'; }
quit_quodlibet() { quodlibet --quit; }

# Null output, and MPRIS2 for the path it plays. Its playlist dump shows titles only, which for
# untagged files are the file names less ".mp3"; the tracks are in the current folder.
setup_qmmp() {
    mkdir -p "$HOME/.qmmp" && printf '%s\n' '[Output]' current_plugin=null '[%General]' \
        enabled_plugins=mpris >"$HOME/.qmmp/qmmprc"
}
playlist_qmmp() {
    qmmp --pl-dump 1 | sed -E 's/^[0-9]+\. //; s/ - [0-9:]+( \[\*\])?$//' |
        while IFS= read -r title; do echo "$PWD/$title.mp3"; done
}
current_qmmp() { mpris_current qmmp; }
quit_qmmp() { qmmp -q; }

# Elisa has no MPRIS2 track list; it writes its playlist into its settings when it quits, as a
# serialised Qt variant, from which the file:// URLs are read in order. Its play now appends the
# track and steps to it, so after the second play now that track ends the playlist.
setup_elisa() { :; }
saved_playlist_elisa() {
    /usr/bin/python3 - "$HOME/.config/kde.org/elisa.conf" <<'EOF' | uri_to_path
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
raw = re.search(r"^playListState=\"?@Variant\((.*)\)\"?$", text, re.M).group(1)
# QSettings' escapes: \0 and octal, \xHH (as many hex digits as follow), C letters, else as is;
# characters themselves stand for bytes.
named = {"a": 7, "b": 8, "f": 12, "n": 10, "r": 13, "t": 9, "v": 11}
data, i = bytearray(), 0
while i < len(raw):
    if raw[i] != "\\":
        data.append(ord(raw[i])); i += 1; continue
    c = raw[i + 1]
    if c == "x":
        j = i + 2
        while j < len(raw) and raw[j] in "0123456789abcdefABCDEF": j += 1
        data.append(int(raw[i + 2:j], 16) & 0xFF); i = j
    elif c in "01234567":
        j = i + 1
        while j < len(raw) and raw[j] in "01234567": j += 1
        data.append(int(raw[i + 1:j], 8) & 0xFF); i = j
    else:
        data.append(named.get(c, ord(c))); i += 2
# Each URL is a QString: a 32-bit big-endian byte count, then UTF-16BE.
for m in re.finditer(re.escape("file://".encode("utf-16-be")), bytes(data)):
    size = int.from_bytes(data[m.start() - 4:m.start()], "big")
    print(bytes(data[m.start():m.start() + size]).decode("utf-16-be"))
EOF
}
play_now_appends_elisa() { :; }
current_elisa() { mpris_current elisa; }
quit_elisa() { mpris_quit elisa; }

# Rhythmbox writes its play queue to playlists.xml when it quits.
setup_rhythmbox() { :; }
saved_playlist_rhythmbox() {
    echo "$current"
    /usr/bin/python3 - "$HOME/.local/share/rhythmbox/playlists.xml" <<'EOF' | uri_to_path
import sys, xml.etree.ElementTree as tree
for playlist in tree.parse(sys.argv[1]).getroot():
    if playlist.get("type") == "queue":
        for location in playlist.iter("location"):
            print(location.text)
EOF
}
current_rhythmbox() { mpris_current rhythmbox; }
quit_rhythmbox() { rhythmbox-client --no-start --quit; }

# Players take tracks in asynchronously and a busy machine is slow: ask again for up to 20 s.
await() { # WANTED FUNCTION: prints what FUNCTION last printed
    local i out
    for i in $(seq 100); do
        out=$("$2" 2>/dev/null)
        [ "$out" = "$1" ] && break
        sleep 0.2
    done
    printf '%s\n' "$out"
}

# The bridge's queue of calls: its counter holds how many calls began, and each call holds an
# entry until it ends. Waits (up to 120 s) until COUNT calls began and all ended; prints how many began.
await_calls() { # COUNT
    local turns=$XDG_RUNTIME_DIR/skalvor-player.turns i began=0
    for i in $(seq 600); do
        began=$(cat "$turns/counter" 2>/dev/null || echo 0)
        [ "$began" -ge "$1" ] && [ -z "$(ls "$turns" | grep -v '^counter$')" ] && break
        sleep 0.2
    done
    echo "$began"
    [ "$began" -ge "$1" ]
}

check_player() { # PLAYER: prints one verdict line, returns 0 on PASS
    local player=$1 music=$HOME/music names i expected got current now again out
    names=("01 play now.mp3" '02 "double quoted".mp3' "03 it's single.mp3" "-04 leading dash.mp3"
        "05 Æøå.mp3" '06 $HOME.mp3' "07 a;b.mp3" "08 #hash.mp3" "09 a%20b.mp3" "10 what?.mp3"
        '11 back\slash.mp3' "12 {path} {uri}.mp3")
    mkdir -p "$music"
    for i in "${names[@]}"; do cp "$HOME/../silence.mp3" "$music/$i"; done
    expected=$(for i in "${names[@]}"; do echo "$music/$i"; done)

    # Played by absolute path while the player is not running, appended by relative path.
    if ! out=$("$bridge" "$music/${names[0]}" 2>&1); then
        echo "FAIL $player: play now: $out"; return 1
    fi
    cd "$music" || return 1
    for i in "${names[@]:1}"; do
        if ! out=$("$bridge" /ADD "$i" 2>&1); then
            echo "FAIL $player: append $i: $out"; return 1
        fi
    done
    declare -F "playlist_$player" >/dev/null && got=$(await "$expected" "playlist_$player")
    current=$(await "$music/${names[0]}" "current_$player")
    # Play now again, with the player running and its playlist full.
    again="$music/13 again.mp3"
    cp "$music/${names[0]}" "$again"
    out=$("$bridge" "$again" 2>&1) || out="failed: $out"
    now=$(await "$again" "current_$player")
    "quit_$player" >/dev/null 2>&1
    if declare -F "saved_playlist_$player" >/dev/null; then
        declare -F "play_now_appends_$player" >/dev/null && expected+=$'\n'"$again"
        got=$(await "$expected" "saved_playlist_$player")
    fi
    if [ "$got" != "$expected" ]; then
        echo "FAIL $player: playlist differs (-expected +got):"
        diff <(echo "$expected") <(echo "$got") | sed -n 's/^[<>]/  &/p'
        return 1
    fi
    if [ "$current" != "$music/${names[0]}" ]; then
        echo "FAIL $player: playing '$current', not '${names[0]}'"; return 1
    fi
    if [ "$now" != "$again" ]; then
        echo "FAIL $player: second play now: playing '$now', not '13 again.mp3' $out"; return 1
    fi
    echo "PASS $player: played now (twice), 11 appends in order, all 12 odd names intact"
}

# As Skalvor does when a call takes over 2 s: the next call starts while the first is still
# starting the player (here sooner, as these players start in well under 2 s). The tracks must
# arrive in the order the calls began.
check_overlap() { # PLAYER
    local player=$1 music=$HOME/overlap names i pids=() expected got current
    names=("o1 first.mp3" "o2 second.mp3" "o3 third.mp3" "o4 fourth.mp3")
    mkdir -p "$music" && cd "$music" || return 1
    for i in "${names[@]}"; do cp "$HOME/../silence.mp3" "$i"; done
    expected=$(for i in "${names[@]}"; do echo "$music/$i"; done)
    "$bridge" "${names[0]}" 2>"$HOME/call0" &
    pids+=($!)
    for i in 1 2 3; do
        sleep 0.1
        "$bridge" /ADD "${names[$i]}" 2>"$HOME/call$i" &
        pids+=($!)
    done
    for i in 0 1 2 3; do
        wait "${pids[$i]}" || { echo "FAIL $player: overlapping call $i: $(cat "$HOME/call$i")"; return 1; }
    done
    declare -F "playlist_$player" >/dev/null && got=$(await "$expected" "playlist_$player")
    current=$(await "$music/${names[0]}" "current_$player")
    "quit_$player" >/dev/null 2>&1
    declare -F "saved_playlist_$player" >/dev/null && got=$(await "$expected" "saved_playlist_$player")
    if [ "$got" != "$expected" ]; then
        echo "FAIL $player: overlapping calls: playlist is:"; sed 's/^/  /' <<<"$got"; return 1
    fi
    echo "PASS $player: 4 overlapping calls kept their order"
}

# Skalvor itself, driven with xdotool: "All" on a folder of twelve tracks, the run's commands
# started in turn through the bridge; the player's playlist must hold them in the folder's order.
check_run() { # PLAYER
    local player=$1 lib=$HOME/lib names i expected got wid current began
    names=("01 play now.mp3" '02 "double quoted".mp3' "03 it's single.mp3" "04 Æøå.mp3"
        '05 $HOME.mp3' "06 a;b.mp3" "07 #hash.mp3" "08 a%20b.mp3" "09 what?.mp3" "10 ten.mp3"
        "11 eleven.mp3" "12 twelve.mp3")
    mkdir -p "$lib/mp3/Band" "$HOME/skalvor"
    for i in "${names[@]}"; do cp "$HOME/../silence.mp3" "$lib/mp3/Band/$i"; done
    expected=$(for i in "${names[@]}"; do echo "$lib/mp3/Band/$i"; done)
    "$SKALVOR_BUILD/bin/skalvor-catalogue" "$lib" >/dev/null || { echo "FAIL $player: catalogue"; return 1; }
    cd "$HOME/skalvor" || return 1
    "$SKALVOR_BUILD/bin/skalvor-catalogue" --write-ini "$lib/" "$bridge" >/dev/null
    "$SKALVOR_BUILD/bin/skalvor" >"$HOME/skalvor.out" 2>&1 &
    wid=$(timeout 30 xdotool search --sync --name '^Skalvor$' | head -n1)
    [ -n "$wid" ] || { echo "FAIL $player: Skalvor's window did not appear"; return 1; }
    sleep 1
    # Window pixels are the design's twips / 15: the artist list's first row, then "All".
    xdotool mousemove --window "$wid" 600 154 click 1
    sleep 0.5
    xdotool mousemove --window "$wid" 395 193 click 1
    cd "$lib/mp3/Band" || return 1 # qmmp's playlist gives titles, read as names in this folder
    # A playlist read only once the player has quit must wait for the run's last call to end.
    began=$(await_calls 12) ||
        { echo "FAIL $player: Skalvor's run made $began of its 12 calls to the bridge"; return 1; }
    current=$(await "$lib/mp3/Band/${names[0]}" "current_$player")
    declare -F "playlist_$player" >/dev/null && got=$(await "$expected" "playlist_$player")
    "quit_$player" >/dev/null 2>&1
    declare -F "saved_playlist_$player" >/dev/null && got=$(await "$expected" "saved_playlist_$player")
    kill %1 2>/dev/null
    if [ "$got" != "$expected" ]; then
        echo "FAIL $player: Skalvor's whole-folder run arrived as (-expected +got):"
        diff <(echo "$expected") <(echo "$got") | sed -n 's/^[<>]/  &/p'
        return 1
    fi
    echo "PASS $player: Skalvor's whole-folder run of 12 tracks arrived in order"
}

# The bridge's MPRIS2 path with a real player that the check starts itself, as the bridge never
# starts a player it reaches this way: --list shows it, every odd name is played now and the
# player's current track must follow, an append ends as the player's MPRIS2 interface allows,
# and with no player of the table on PATH and SKALVOR_PLAYER unset the running one is used.
setup_mpris-vlc() { setup_vlc && { setsid vlc >/dev/null 2>&1 </dev/null & }; }
setup_mpris-strawberry() { setsid strawberry >/dev/null 2>&1 </dev/null & }
declare -A mpris_refusal=([mpris-vlc]="offers no way to append over MPRIS2"
    [mpris-strawberry]="its track list did not show it")
check_mpris() { # mpris-PLAYER
    local player=$1 name=${1#mpris-} music=$HOME/music names i out rc current refusal
    names=("01 play now.mp3" '02 "double quoted".mp3' "03 it's single.mp3" "-04 leading dash.mp3"
        "05 Æøå.mp3" '06 $HOME.mp3' "07 a;b.mp3" "08 #hash.mp3" "09 a%20b.mp3" "10 what?.mp3"
        '11 back\slash.mp3' "12 {path} {uri}.mp3")
    mkdir -p "$music" && cd "$music" || return 1
    for i in "${names[@]}"; do cp "$HOME/../silence.mp3" "$music/$i"; done
    for i in $(seq 150); do
        gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.NameHasOwner "org.mpris.MediaPlayer2.$name" | grep -q true && break
        sleep 0.2
    done
    out=$(env -u SKALVOR_PLAYER PATH=/nonexistent "$bridge" --list)
    if ! grep -qE "^mpris:$name +running .*append: " <<<"$out" || ! grep -qx "will use: mpris:$name" <<<"$out"; then
        echo "FAIL $player: --list with no player of the table on PATH said:"; sed 's/^/  /' <<<"$out"; return 1
    fi
    export SKALVOR_PLAYER=mpris:$name
    for i in "${names[@]}"; do
        out=$("$bridge" "$i" 2>&1) || { echo "FAIL $player: play now $i: $out"; return 1; }
        current=$(await "$music/$i" "current_$name")
        [ "$current" = "$music/$i" ] || { echo "FAIL $player: playing '$current', not '$i'"; return 1; }
    done
    refusal=$("$bridge" /ADD "${names[1]}" 2>&1)
    rc=$?
    if [ $rc -eq 0 ] || ! grep -qF "${mpris_refusal[$player]}" <<<"$refusal" || [ "$(wc -l <<<"$refusal")" -ne 1 ]; then
        echo "FAIL $player: append should be refused with \"${mpris_refusal[$player]}\": exit $rc, said: $refusal"
        return 1
    fi
    out=$(env -u SKALVOR_PLAYER PATH=/nonexistent "$bridge" "${names[2]}" 2>&1) ||
        { echo "FAIL $player: play now with no player of the table on PATH: $out"; return 1; }
    current=$(await "$music/${names[2]}" "current_$name")
    "quit_$name" >/dev/null 2>&1
    [ "$current" = "$music/${names[2]}" ] ||
        { echo "FAIL $player: with no player of the table on PATH, playing '$current'"; return 1; }
    echo "PASS $player: 12 odd names played now over MPRIS2 (also as the player found when none of the table is installed); append refused: ${refusal#*: *: }"
}

if [ "${1:-}" = --inside ]; then
    bridge=$2 player=$3
    export SKALVOR_PLAYER=$player
    "setup_$player"
    "check_$4" "$player"
    exit
fi

# ---- driver -------------------------------------------------------------------------------

# The bridge on its own: refusals must be one line on stderr and a non-zero exit. The cmus
# entry is used with stand-ins for x-terminal-emulator: one that fails, one that never gets ready.
check_refusals() { # BRIDGE
    local bridge=$1 fake name player arg wanted extra out rc ok=0 case
    fake=$(mktemp -d)
    printf '#!/bin/sh\nexit 3\n' >"$fake/x-terminal-emulator"
    mkdir "$fake/slow"
    printf '#!/bin/sh\necho $$ >"%s/slow.pid"\nexec sleep 60\n' "$fake" >"$fake/slow/x-terminal-emulator"
    printf '#!/bin/sh\nexit 1\n' >"$fake/cmus-remote"
    cp "$fake/cmus-remote" "$fake/slow/cmus-remote"
    chmod +x "$fake/x-terminal-emulator" "$fake/slow/x-terminal-emulator" "$fake/cmus-remote" \
        "$fake/slow/cmus-remote"
    local -a cases=(
        "missing track|audacious|/nonexistent/track.mp3|No such file|"
        "unknown player|winamp|$here/run-player-tests.sh|not one of|"
        "MPRIS2 player not running|mpris:absent|$here/run-player-tests.sh|session bus|"
        "player gives up while starting|cmus|$here/run-player-tests.sh|status 3 while starting|PATH=$fake:$PATH"
        "player never ready|cmus|$here/run-player-tests.sh|not ready within|PATH=$fake/slow:$PATH"
    )
    for case in "${cases[@]}"; do
        IFS='|' read -r name player arg wanted extra <<<"$case"
        out=$(env ${extra:+"$extra"} SKALVOR_PLAYER="$player" "$bridge" "$arg" 2>&1 >/dev/null)
        rc=$?
        if [ $rc -eq 0 ] || ! grep -q "$wanted" <<<"$out" || [ "$(wc -l <<<"$out")" -ne 1 ]; then
            echo "FAIL bridge: $name: exit $rc, said: $out"; ok=1
        fi
    done
    [ -f "$fake/slow.pid" ] && kill "$(cat "$fake/slow.pid")" 2>/dev/null
    rm -rf "$fake"
    out=$(SKALVOR_PLAYER= "$bridge" --list)
    for p in "${table_players[@]}"; do
        grep -qE "^$p +(found|not found) " <<<"$out" || { echo "FAIL bridge: --list lacks $p"; ok=1; }
    done
    grep -q '^will use: ' <<<"$out" || { echo "FAIL bridge: --list names no choice"; ok=1; }
    [ $ok = 0 ] && echo "PASS bridge: refusals are one line and non-zero, --list names every player"
    return $ok
}

players=("$@")
[ ${#players[@]} -eq 0 ] && players=("${all_players[@]}")
for p in "${players[@]}"; do
    [ -n "${package[$p]:-}" ] || { echo "unknown player $p; known: ${all_players[*]}"; exit 2; }
done

if [ "$(id -u)" = 0 ]; then
    missing=()
    for p in "${players[@]}"; do
        for pkg in ${package[$p]}; do
            dpkg-query -W -f '${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || missing+=("$pkg")
        done
    done
    for pkg in xvfb xauth dbus libglib2.0-bin libglib2.0-dev python3 cmake ninja-build g++ \
        pkg-config gstreamer1.0-plugins-base gstreamer1.0-plugins-good; do
        dpkg-query -W -f '${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || missing+=("$pkg")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        apt-get update -q >/dev/null
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
            "${missing[@]}" >/dev/null || { echo "cannot install: ${missing[*]}"; exit 1; }
    fi
fi

build=$(mktemp -d /tmp/skalvor-player-tests.XXXXXX)
chmod 755 "$build"
[ -n "${SKALVOR_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$build"' EXIT
cmake -S "$here/../src/player-bridge" -B "$build/build" -G Ninja >"$build/cmake.log" 2>&1 &&
    cmake --build "$build/build" >>"$build/cmake.log" 2>&1 ||
    { cat "$build/cmake.log"; echo "FAIL: skalvor-player does not build"; exit 1; }
cp "$here/run-player-tests.sh" "$build/run-player-tests.sh"
# Skalvor itself, for the whole-folder run; built where the README's commands build it, or in
# $SKALVOR_BUILD_DIR.
"$here/install-dependencies.sh" >/dev/null
skalvor_build="${SKALVOR_BUILD_DIR:-$here/../build}"
cmake -S "$here/.." -B "$skalvor_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build "$skalvor_build" --target skalvor skalvor-catalogue >/dev/null ||
    { echo "FAIL: Skalvor does not build"; exit 1; }
skalvor_build=$(cd "$skalvor_build" && pwd)

failed=0
check_refusals "$build/build/skalvor-player" || failed=1

as_user=()
if [ "$(id -u)" = 0 ]; then
    id skalvor-test >/dev/null 2>&1 || useradd --create-home --shell /bin/bash skalvor-test
    as_user=(runuser -u skalvor-test --)
fi

# A minute of silence: MPEG-1 layer III frames, 128 kbit/s, 44.1 kHz, with nothing coded in them.
/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write((b"\xff\xfb\x90\x00" + bytes(413)) * 2300)' \
    >"$build/silence.mp3"

run_inside() { # PLAYER CHECK: one X server, session bus and home for one check of one player
    local player=$1 check=$2 dir=$build/$1/$2
    mkdir -p "$dir/home" "$dir/run"
    cp "$build/silence.mp3" "$dir/silence.mp3"
    chmod 700 "$dir/run"
    [ ${#as_user[@]} -gt 0 ] && chown -R skalvor-test "$dir"
    # The marker lets whatever the player leaves running be found and stopped.
    local marker="SKALVOR_PLAYER_TEST=$dir"
    (cd "$dir/home" && timeout 300 "${as_user[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin \
        HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" LANG=C.UTF-8 NO_AT_BRIDGE=1 "$marker" \
        MPD_HOST="$dir/run/mpd.socket" SKALVOR_MPV_SOCKET="$dir/run/mpv.socket" \
        SKALVOR_BUILD="$skalvor_build" \
        CMUS_SOCKET="$dir/run/cmus.socket" \
        xvfb-run -a dbus-run-session -- bash "$build/run-player-tests.sh" --inside \
        "$build/build/skalvor-player" "$player" "$check" >"$dir/stdout" 2>"$dir/stderr")
    sleep 1
    for env in /proc/[0-9]*/environ; do
        if { tr '\0' '\n' <"$env" | grep -qxF "$marker"; } 2>/dev/null; then
            pid=${env#/proc/}; kill "${pid%/environ}" 2>/dev/null
        fi
    done
    grep -E '^(PASS|FAIL)|^  ' "$dir/stdout" >"$dir/verdict"
    [ -s "$dir/verdict" ] ||
        echo "FAIL $player: no verdict; stderr ends: $(tail -n 3 "$dir/stderr" | tr '\n' ' ')" >"$dir/verdict"
    grep -q '^PASS' "$dir/verdict"
}

for player in "${players[@]}"; do
    if [[ $player == mpris-* ]]; then
        run_inside "$player" mpris || failed=1
        cat "$build/$player/mpris/verdict"
        continue
    fi
    if run_inside "$player" player && run_inside "$player" overlap && run_inside "$player" run; then
        echo "$(cat "$build/$player/player/verdict"); $(sed 's/^PASS [^:]*: //' "$build/$player/overlap/verdict"); $(sed 's/^PASS [^:]*: //' "$build/$player/run/verdict")"
    else
        failed=1
        cat "$build/$player/player/verdict" "$build/$player/overlap/verdict" \
            "$build/$player/run/verdict" 2>/dev/null | grep -v '^PASS'
    fi
done
exit $failed
