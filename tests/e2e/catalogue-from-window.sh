#!/usr/bin/env bash
# End to end, as a new user on a desktop would meet it: music folders and no catalogue, with an
# ini.dta brought over from Windows. The real skalvor in an Xvfb server of its own, driven with
# keys and clicks: choose the library, build the catalogue from the offer, search and play; add
# an artist while the window is open, press F5, find and play the new track; then a player
# command that fails must be reported and the program must go on.
set -euo pipefail
source "$(dirname "$0")/common.sh"
e2e_begin e2e-catalogue "$1"
shots="$build/screenshots/e2e-catalogue"
mkdir -p "$shots"

# What the program printed goes with a failure.
fail() {
    echo "e2e-catalogue: FAIL: $*" >&2
    for f in "$work"/skalvor*.out; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}

lib="$work/Music library"
for f in "ABBA/Gold/Dancing Queen.mp3" "ABBA/SOS.mp3" "Zappa/Peaches en Regalia.mp3"; do
    mkdir -p "$lib/mp3/$(dirname "$f")"
    echo x > "$lib/mp3/$f"
done
mkdir -p "$work/run"
(cd "$work/run" && "$build/bin/skalvor-catalogue" --write-ini 'D:\Musikk\' \
    "$here/../data/recording-player.sh" >/dev/null)
export SKALVOR_PLAYER_LOG="$work/player.log"
: > "$SKALVOR_PLAYER_LOG"

start_xvfb

shot() { "$build/bin/skalvor-screenshot" --grab-screen "$shots/$1.png" >/dev/null 2>&1 || true; }
pause() { sleep 0.4; }

# The visible window with this title that is not one of the ids given, once it shows.
new_window() {
    local title="$1"; shift
    for _ in $(seq 200); do
        for id in $(xdotool search --onlyvisible --name "$title" 2>/dev/null); do
            case " $* " in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
        done
        sleep 0.1
    done
    return 1
}
press_in() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; pause; xdotool key --delay 80 "${@:2}"; pause; }


# Window coordinates of a design point in twips.
click_at() { xdotool mousemove --window "$wid" $(( $1 / 15 )) $(( $2 / 15 )) click 1; pause; }
row_y() { echo $(( $1 + 15 + $2 * 240 + 120 )); }
search_for() {
    click_at 10020 1800                                      # the search box
    xdotool key --delay 80 ctrl+a BackSpace
    xdotool type --delay 80 "$1"
    click_at 9345 1245                                       # "Search !"
}

# (a0) Quit at the offer to choose the library: the program ends, and nothing more is shown.
(cd "$work/run" && exec "$build/bin/skalvor") >"$work/skalvor-quit.out" 2>&1 &
quitter=$!
pids+=($quitter)
offer=$(new_window '^Skalvor$') || fail "no offer to choose the library folder"
press_in "$offer" Escape                                     # "Quit"
for _ in $(seq 100); do kill -0 "$quitter" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$quitter" 2>/dev/null; then
    shot quit-left-a-box
    fail "Quit at the offer did not end the program"
fi
wait "$quitter" || true

# (a) The library named in ini.dta is not here: choose its folder, then build the catalogue.
(cd "$work/run" && exec "$build/bin/skalvor") >"$work/skalvor-a.out" 2>&1 &
pids+=($!)
app=$!
offer=$(new_window '^Skalvor$') || fail "no offer to choose the library folder"
shot offer-library
press_in "$offer" Return                                     # "Choose library folder…"
chooser=$(new_window '^Choose your music library$') || fail "no folder chooser"
press_in "$chooser" ctrl+a
xdotool type --delay 20 "$lib"
press_in "$chooser" Return
build_offer=$(new_window '^Skalvor$' "$offer") || fail "no offer to build the catalogue"
shot offer-catalogue
press_in "$build_offer" Return                               # "Build the catalogue now"
for _ in $(seq 200); do
    wid=$(new_window '^Skalvor$' "$offer" "$build_offer") && break
done
[ -n "${wid:-}" ] || fail "the main window did not open after the build"
sleep 1
[ -f "$lib/MP3database/database.mdb" ] || fail "no catalogue was written"
root_written="$(head -c 150 "$work/run/ini.dta" | tail -c +5 | tr -d '\0')"
[ "$root_written" = "$lib/" ] || fail "ini.dta names [$root_written], not the chosen library"
search_for "queen"
shot search
click_at 3000 "$(row_y 2040 0)"                              # the hit
wait_calls 1
expect_call 1 "$lib/mp3/ABBA/Gold/Dancing Queen.mp3"

# (b) An artist added while the window is open: F5, then the new track is found and played.
mkdir -p "$lib/mp3/Newcomer"
echo x > "$lib/mp3/Newcomer/First Light.mp3"
press_in "$wid" F5
sleep 1
search_for "first light"
shot after-refresh
click_at 3000 "$(row_y 2040 0)"
wait_calls 2
expect_call 2 "$lib/mp3/Newcomer/First Light.mp3"
kill -0 "$app" 2>/dev/null || fail "skalvor ended during (a) or (b)"
kill "$app"; wait "$app" 2>/dev/null || true

# (c) The bridge names a player that is not installed: its reason reaches the window and stderr,
# a click on the caption shows the whole of it, and the program goes on.
mkdir -p "$work/run-c" "$work/no-programs"
(cd "$work/run-c" && "$build/bin/skalvor-catalogue" --write-ini "$lib/" \
    "$build/bin/skalvor-player" >/dev/null)
(cd "$work/run-c" && PATH="$work/no-programs" SKALVOR_PLAYER=audacious \
    exec "$build/bin/skalvor") >"$work/skalvor-c.out" 2>&1 &
pids+=($!)
app=$!
wid=$(new_window '^Skalvor$') || fail "the window did not open for (c)"
sleep 1
click_at 9000 "$(row_y 2175 0)"                              # ABBA
click_at 3000 "$(row_y 2025 0)"                              # SOS.mp3
reason="Player not installed: audacious (Debian package audacious)"
for _ in $(seq 100); do grep -qF "$reason" "$work/skalvor-c.out" && break; sleep 0.1; done
grep -qF "skalvor: " "$work/skalvor-c.out" && grep -qF "$reason" "$work/skalvor-c.out" ||
    fail "stderr does not carry the bridge's reason"
sleep 0.5
shot player-failed
kill -0 "$app" 2>/dev/null || fail "skalvor ended after the failed player command"
# A click on the status caption shows the whole line in a box of its own; Escape closes it.
click_at 6900 370
box=$(new_window '^Skalvor$' "$wid") || fail "a click on the status caption showed no box"
sleep 0.5
shot player-failed-whole
press_in "$box" Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Skalvor$' | grep -qx "$box" || break; sleep 0.1; done
click_at 9000 "$(row_y 2175 1)"                              # Newcomer: the window still answers
kill -0 "$app" 2>/dev/null || fail "skalvor ended after a click following the failure"
echo "e2e-catalogue: all steps passed; screenshots in $shots"
