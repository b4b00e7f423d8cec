#!/usr/bin/env bash
# End to end under Wayland: the real skalvor binary on Qt's wayland platform, in a headless weston
# of its own. Checks that the window is made and drawn (a screenshot that is not the bare desktop),
# that the cover window is a window without an owner, and that Qt's Wayland plugin warns of
# nothing. Weston's headless backend has no input devices, so no click or key reaches the window
# here; the clicks are driven in e2e.sh, under X.
# SKALVOR_WAYLAND_PLANT_BLANK=1 leaves the program out, to see the test fail on a blank screen.
set -euo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
shots="$build/screenshots/wayland"
mkdir -p "$shots"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "wayland: FAIL: $*" >&2; exit 1; }

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The library: Blue, one track with a cover.
lib="$work/lib"
mkdir -p "$lib/mp3/Blue"
echo x > "$lib/mp3/Blue/x.mp3"
QT_QPA_PLATFORM=offscreen "$build/tools/skalvor-screenshot" --icon "$lib/mp3/Blue/x.jpg"
"$build/tools/skalvor-catalogue" "$lib" >/dev/null
mkdir -p "$work/run"
(cd "$work/run" && "$build/tools/skalvor-catalogue" --write-ini "$lib/" "$here/../data/recording-player.sh" >/dev/null)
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
socket="skalvor-test-$$"
weston --config="$work/weston.ini" --backend=headless-backend.so --use-pixman --debug \
    --socket="$socket" --width=1024 --height=768 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston did not start: $(cat "$work/weston.log")"
export WAYLAND_DISPLAY="$socket"
unset DISPLAY

# The screen as a PNG at $1.
shoot() {
    local dir="$work/shot"
    rm -rf "$dir" && mkdir "$dir"
    (cd "$dir" && timeout 30 weston-screenshooter >/dev/null 2>&1) || return 1
    local png
    png=$(find "$dir" -name '*.png' | head -n1)
    [ -n "$png" ] && mv "$png" "$1"
}
# The share of pixels, in per cent, that are not the desktop's colour.
drawn_percent() {
    python3 - "$1" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, idat, width, height, channels = 8, b'', 0, 0, 0
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    chunk = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR':
        width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', chunk)
        if depth != 8 or interlace or colour not in (2, 6):
            sys.exit('unexpected PNG layout')
        channels = 3 if colour == 2 else 4
    elif kind == b'IDAT':
        idat += chunk
    pos += 12 + length
raw, stride = zlib.decompress(idat), width * channels
previous, other = bytearray(stride), 0
for y in range(height):
    kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for x in range(stride):
        a = row[x - channels] if x >= channels else 0
        b, c = previous[x], previous[x - channels] if x >= channels else 0
        if kind == 1: row[x] = (row[x] + a) & 255
        elif kind == 2: row[x] = (row[x] + b) & 255
        elif kind == 3: row[x] = (row[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    other += sum(1 for x in range(0, stride, channels) if tuple(row[x:x + 3]) != (0x33, 0x66, 0x99))
    previous = row
print(other * 100 // (width * height))
EOF
}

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

# Every Wayland warning of Qt's, with its category, so none can pass unseen.
export QT_QPA_PLATFORM=wayland
export QT_LOGGING_RULES="qt.qpa.wayland*.warning=true"
export QT_MESSAGE_PATTERN="%{category}: %{message}"
: > "$work/skalvor.out"
if [ -z "${SKALVOR_WAYLAND_PLANT_BLANK:-}" ]; then
    (cd "$work/run" && WAYLAND_DEBUG=client exec "$build/src/skalvor") >"$work/skalvor.out" 2>&1 &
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
    kill -0 "${pids[1]}" || fail "skalvor ended: $(grep -v '^\[' "$work/skalvor.out")"
fi

# The cover window, as the screenshot tool shows it beside the main window on this platform: a
# window of its own, with no owner, and no Wayland warning either.
# It ends on its own: under AddressSanitizer, what Qt's Wayland plugin keeps until exit is no
# leak of ours.
(cd "$work/run" && ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" WAYLAND_DEBUG=client \
    exec "$build/tools/skalvor-screenshot" "$work/tool") \
    >"$work/tool.out" 2>&1 || fail "skalvor-screenshot failed under Wayland: $(grep -v '^\[' "$work/tool.out")"
grep -q 'xdg_toplevel@[0-9]*\.set_title("Form1")' "$work/tool.out" ||
    fail "the cover window was not made as a window of its own"
if grep -q 'xdg_toplevel@[0-9]*\.set_parent(xdg_toplevel' "$work/tool.out"; then
    fail "the cover window was given an owner: $(grep 'set_parent' "$work/tool.out")"
fi
if grep -v '^\[' "$work/tool.out" | grep -q 'qt\.qpa\.wayland'; then
    fail "Qt's Wayland plugin warned: $(grep -v '^\[' "$work/tool.out" | grep 'qt\.qpa\.wayland')"
fi
echo "wayland: the window shows ($drawn% of the screen drawn), no Wayland warnings; screenshots in $shots"
