#!/usr/bin/env bash
# End to end under Wayland: the real skalvor binary on Qt's wayland platform, in a weston of its own.
# Weston runs on its X11 backend inside an Xvfb server of the test's own, which gives it a seat:
# xdotool's clicks on weston's window reach the program as Wayland input (the headless backend has
# no input devices). Skalvor itself sees no X display. Checks that the window is drawn (a screenshot
# that is not the bare desktop), that a click on a track hands it to a recording player and shows
# its cover in a window without an owner, and that Qt's Wayland plugin warns of nothing.
# SKALVOR_WAYLAND_PLANT_BLANK=1 leaves the program out, to see the test fail on a blank screen.
set -euo pipefail
source "$(dirname "$0")/common.sh"
e2e_begin wayland "$1"
shots="$build/screenshots/wayland"
mkdir -p "$shots"

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The library: Blue, one track with a cover.
lib="$work/lib"
mkdir -p "$lib/mp3/Blue"
echo x > "$lib/mp3/Blue/x.mp3"
QT_QPA_PLATFORM=offscreen "$build/bin/skalvor-screenshot" --icon "$lib/mp3/Blue/x.jpg"
"$build/bin/skalvor-catalogue" "$lib" >/dev/null
mkdir -p "$work/run"
(cd "$work/run" && "$build/bin/skalvor-catalogue" --write-ini "$lib/" "$here/../data/recording-player.sh" >/dev/null)
export SKALVOR_PLAYER_LOG="$work/player.log"

# A weston of our own: one plain colour, no panel, so anything else on screen is a window. The
# screenshooter is allowed through --debug.
cat > "$work/weston.ini" <<'EOF'
[core]
idle-time=0
[shell]
background-color=0xff336699
panel-position=none
locking=false
EOF
# weston's window sits at the X screen's top left, so X coordinates are weston's; the screen is
# larger, so the pointer can leave weston's window and enter it again (see below).
start_xvfb 1088x832
socket="skalvor-test-$$"
weston --config="$work/weston.ini" --backend=x11-backend.so --use-pixman --debug \
    --socket="$socket" --width=1024 --height=768 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston did not start: $(cat "$work/weston.log")"
export WAYLAND_DISPLAY="$socket"

# The screen as a PNG at $1.
shoot() {
    local dir="$work/shot"
    rm -rf "$dir" && mkdir "$dir"
    (cd "$dir" && timeout 30 weston-screenshooter >/dev/null 2>&1) || return 1
    local png
    png=$(find "$dir" -name '*.png' | head -n1)
    [ -n "$png" ] && mv "$png" "$1"
}
# Of a screenshot: the share of pixels, in per cent, that are not the desktop's colour; the box
# around them (left top right bottom); and how many pixels are light (white or light grey).
# Given a box after the file (left top right bottom), then also how many pixels in it are not dark.
measure() {
    PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here" python3 - "$@" <<'EOF'
import sys
import png_pixels
width, height, rows = png_pixels.read(sys.argv[1])
other, white = 0, 0
box = [width, height, -1, -1]
region, lit = [int(v) for v in sys.argv[2:6]], []
for y, row in enumerate(rows):
    drawn = []
    for x, pixel in enumerate(row):
        if pixel != (0x33, 0x66, 0x99):
            drawn.append(x)
        if min(pixel) >= 232:
            white += 1
        if region and region[0] <= x <= region[2] and region[1] <= y <= region[3]:
            lit += [1] if max(pixel) >= 96 else []
    other += len(drawn)
    # Runs of drawn pixels in the row; the pointer, which weston may draw anywhere, is too
    # narrow to count as part of a window.
    runs, start = [], None
    for i, x in enumerate(drawn):
        if start is None:
            start = x
        if i + 1 == len(drawn) or drawn[i + 1] != x + 1:
            if x - start + 1 >= 48:
                runs.append((start, x))
            start = None
    if runs:
        box = [min(box[0], runs[0][0]), min(box[1], y), max(box[2], runs[-1][1]), y]
print(other * 100 // (width * height), *box, white, *([len(lit)] if region else []))
EOF
}
drawn_percent() { measure "$1" | cut -d' ' -f1; }

# The desktop is drawn by weston's shell client, a moment after weston starts.
desktop=100
for _ in $(seq 20); do
    if shoot "$shots/desktop.png"; then
        desktop=$(drawn_percent "$shots/desktop.png")
        [ "$desktop" -eq 0 ] && break
    fi
    sleep 0.5
done
[ "$desktop" -eq 0 ] || fail "the bare desktop is not one plain colour ($shots/desktop.png)"

# weston's X11 backend follows the pointer by the distance it moves from where the last X enter
# event put it. On about half of the starts it misses the enter of its window being mapped under
# the pointer: its pointer then stays at 0,0 whatever xdotool does, and every click lands on the
# desktop. Leaving its window and entering it again puts its pointer where X's is.
xdotool mousemove 1060 800 mousemove 1020 760

# Every Wayland warning of Qt's, with its category, so none can pass unseen.
export QT_QPA_PLATFORM=wayland
export QT_LOGGING_RULES="qt.qpa.wayland*.warning=true"
export QT_MESSAGE_PATTERN="%{category}: %{message}"
: > "$work/skalvor.out"
if [ -z "${SKALVOR_WAYLAND_PLANT_BLANK:-}" ]; then
    (cd "$work/run" && unset DISPLAY && WAYLAND_DEBUG=client exec "$build/bin/skalvor") \
        >"$work/skalvor.out" 2>&1 &
    pids+=($!)
fi

# The window is made with its title, then drawn: most of a screen that held nothing but the
# desktop's colour changes.
for _ in $(seq 300); do
    grep -q 'xdg_toplevel@[0-9]*\.set_title("Skalvor")' "$work/skalvor.out" && break
    sleep 0.1
done
drawn=0
for _ in $(seq 20); do
    if shoot "$shots/window.png"; then
        drawn=$(drawn_percent "$shots/window.png")
        [ "$drawn" -ge 30 ] && break
    fi
    sleep 0.5
done
if grep -v '^\[' "$work/skalvor.out" | grep -q 'qt\.qpa\.wayland'; then
    fail "Qt's Wayland plugin warned: $(grep -v '^\[' "$work/skalvor.out" | grep 'qt\.qpa\.wayland')"
fi
[ "$drawn" -ge 30 ] || fail "the screen stays blank: $drawn% of it is drawn ($shots/window.png)"
grep -q 'xdg_toplevel@[0-9]*\.set_title("Skalvor")' "$work/skalvor.out" ||
    fail "no Wayland window titled Skalvor was made"
if [ -z "${SKALVOR_WAYLAND_PLANT_BLANK:-}" ]; then
    kill -0 "${pids[2]}" || fail "skalvor ended: $(grep -v '^\[' "$work/skalvor.out")"
fi

# The main window's client area, from the box drawn around it: Qt draws the frame as thick on
# the left, the right and the bottom, and a title bar above.
read -r _ left top right bottom white_before < <(measure "$shots/window.png")
border=$(((right - left + 1 - 718) / 2))
x0=$((left + border))
y0=$((bottom + 1 - border - 657))
[ "$border" -ge 0 ] && [ "$y0" -ge "$top" ] ||
    fail "the drawn box $left,$top-$right,$bottom is not the main window ($shots/window.png)"
click_at() { xdotool mousemove $((x0 + $1 / 15)) $((y0 + $2 / 15)) click 1; sleep 0.4; }

# The pointer, brought over the window, enters it: input reaches the program at all.
xdotool mousemove $((x0 + 3000 / 15)) $((y0 + 2160 / 15))
for _ in $(seq 100); do
    grep -q 'wl_pointer@[0-9]*\.enter(' "$work/skalvor.out" && break
    sleep 0.1
done
grep -q 'wl_pointer@[0-9]*\.enter(' "$work/skalvor.out" ||
    fail "the pointer, moved over the window, never entered it: weston does not follow X's pointer"

# A letter button, then the track: played, and its cover shown.
: > "$SKALVOR_PLAYER_LOG"
click_at $((10140 + 165)) $((2160 + 315 + 165)) # "B"
# The track list is filled once the library has answered, which may be later than the click.
row=($((x0 + 1440 / 15)) $((y0 + 2040 / 15)) $((x0 + 3000 / 15)) $((y0 + (2040 + 240) / 15)))
listed=0
for _ in $(seq 20); do
    if shoot "$shots/letter.png"; then
        read -r _ _ _ _ _ _ listed < <(measure "$shots/letter.png" "${row[@]}")
        [ "$listed" -ge 20 ] && break
    fi
    sleep 0.5
done
[ "$listed" -ge 20 ] || fail "B listed no track where x.mp3 belongs ($shots/letter.png)"
click_at 3000 $((2025 + 15 + 120))              # x.mp3
for _ in $(seq 100); do grep -q -- '--end--' "$SKALVOR_PLAYER_LOG" && break; sleep 0.1; done
[ "$(cat "$SKALVOR_PLAYER_LOG")" = "$lib/mp3/Blue/x.mp3
--end--" ] || fail "the player was handed [$(cat "$SKALVOR_PLAYER_LOG")], not Blue/x.mp3"

# The cover window, light grey around the small loudspeaker picture, is a window of its own,
# without an owner.
white=0
for _ in $(seq 20); do
    if shoot "$shots/cover.png"; then
        read -r _ _ _ _ _ white < <(measure "$shots/cover.png")
        [ $((white - white_before)) -ge 10000 ] && break
    fi
    sleep 0.5
done
[ $((white - white_before)) -ge 10000 ] ||
    fail "no cover window on screen ($shots/cover.png): $white_before, then $white light pixels"
grep -q 'xdg_toplevel@[0-9]*\.set_title("Form1")' "$work/skalvor.out" ||
    fail "the cover was not shown in a window of its own"
if grep -q 'xdg_toplevel@[0-9]*\.set_parent(xdg_toplevel' "$work/skalvor.out"; then
    fail "the cover window was given an owner: $(grep 'set_parent' "$work/skalvor.out")"
fi
if grep -v '^\[' "$work/skalvor.out" | grep -q 'qt\.qpa\.wayland'; then
    fail "Qt's Wayland plugin warned: $(grep -v '^\[' "$work/skalvor.out" | grep 'qt\.qpa\.wayland')"
fi
echo "wayland: the window shows ($drawn% of the screen drawn), a track plays with its cover," \
    "no Wayland warnings; screenshots in $shots"
