#!/usr/bin/env bash
# try-with-orca.sh [-b BUILD_DIR] [-l LOG_COPY]: runs Skalvor on the demo library with the Orca
# screen reader, on a private X display and D-Bus session and without sound, presses the keys a
# person would (Tab through the controls, Ctrl+L, a search, Ctrl+P) and prints what Orca would
# have spoken at each step. BUILD_DIR (or SKALVOR_BUILD) is the build to run, "build" by default;
# -l keeps a copy of Orca's whole debug log. Orca refuses to start while another Orca of the same
# user runs, so run one at a time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

build="${SKALVOR_BUILD:-build}"
log_copy=""
while getopts "b:l:h" option; do
    case "$option" in
    b) build="$OPTARG" ;;
    l) log_copy="$OPTARG" ;;
    *)
        sed -n '2,7s/^# \?//p' "$0" >&2
        exit 2
        ;;
    esac
done

if [ -z "${SKALVOR_ON_A11Y_BUS:-}" ]; then
    "$root/tools/install-dependencies.sh" orca speech-dispatcher
    # A relative build folder is taken from the checkout, as run-demo.sh does.
    case "$build" in /*) ;; *) build="$root/$build" ;; esac
    [ -x "$build/bin/skalvor" ] || { echo "No $build/bin/skalvor; build it first." >&2; exit 1; }
    case "$log_copy" in "" | /*) ;; *) log_copy="$PWD/$log_copy" ;; esac
    args=(-b "$build")
    [ -n "$log_copy" ] && args+=(-l "$log_copy")
    # The bus and its services print to standard output; only the report goes there.
    exec "$root/tests/a11y/on-accessibility-bus.sh" "$0" "${args[@]}" 3>&1 1>&2
fi
if { true >&3; } 2>/dev/null; then exec >&3 3>&-; fi

work="$(mktemp -d)"
orca_log="$work/orca.log"
cleanup() {
    [ -n "${skalvor_pid:-}" ] && kill "$skalvor_pid" 2>/dev/null || true
    if [ -n "${orca_pid:-}" ]; then
        kill "$orca_pid" 2>/dev/null || true
        wait "$orca_pid" 2>/dev/null || true
    fi
    # Orca starts the speech server itself and leaves it running.
    local speechd_pid="$XDG_RUNTIME_DIR/speech-dispatcher/pid/speech-dispatcher.pid"
    [ -f "$speechd_pid" ] && kill "$(cat "$speechd_pid")" 2>/dev/null || true
    if [ -n "$log_copy" ] && [ -f "$orca_log" ]; then cp "$orca_log" "$log_copy"; fi
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP PIPE

# Orca, its speech server and dconf keep their settings in this home, not the caller's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher" "$XDG_RUNTIME_DIR" "$work/orca"
chmod 700 "$XDG_RUNTIME_DIR"
# No sound card here: without a sink that accepts audio, the speech server stops answering and
# Orca's hang check kills Orca. ALSA's null device takes the audio at the speed it is spoken.
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<'EOF'
LogLevel 3
LogDir "default"
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "espeak-ng" "sd_espeak-ng" "/etc/speech-dispatcher/modules/espeak-ng.conf"
DefaultModule espeak-ng
EOF
# Orca buffers its debug log; each step is read from it while Orca runs.
cat >"$work/orca/orca-customizations.py" <<'EOF'
from orca import debug
if debug.debugFile:
    debug.debugFile.reconfigure(line_buffering=True)
EOF

lines() { wc -l <"$orca_log"; }
# Waits until Orca has written nothing for a second: it logs every event it handles, so a quiet
# log means it has said all it will about the last key. Ten seconds at most.
settle() {
    local last now quiet=0 i
    last="$(lines)"
    for ((i = 0; i < 50 && quiet < 5; i++)); do
        sleep 0.2
        now="$(lines)"
        if [ "$now" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0 last="$now"; fi
    done
}
# The spoken text of "hh:mm:ss.us - SPEECH OUTPUT: 'text' [voice=name] {acss}" lines.
spoken() {
    sed -nE "s/^[0-9:.]+ - SPEECH OUTPUT: '(.*)'( voice=[a-z]+)? ?\{.*\}\$/\1/p"
}
# step TITLE COMMAND...: runs COMMAND and prints what Orca said after it.
step() {
    local title="$1" from
    shift
    from="$(lines)"
    "$@"
    settle
    echo "== $title"
    tail -n +"$((from + 1))" "$orca_log" | spoken | sed 's/^/   /'
}
keys() { xdotool key --delay 150 "$@"; }

started="$(date +%s)"
"$root/tools/make-demo-library.sh" "$work/demo" "$build" >/dev/null

orca -u "$work/orca" -d braille --debug-file="$orca_log" >"$work/orca.out" 2>&1 &
orca_pid=$!
for ((i = 0; i < 100; i++)); do
    grep -q "SPEECH OUTPUT: 'Screen reader on.'" "$orca_log" 2>/dev/null && break
    kill -0 "$orca_pid" 2>/dev/null || { cat "$work/orca.out" >&2; exit 1; }
    sleep 0.2
done
grep -q "Screen reader on" "$orca_log" || { echo "Orca did not start." >&2; exit 1; }

start_skalvor() {
    (cd "$work/demo" && exec "$build/bin/skalvor" >"$work/skalvor.log" 2>&1) &
    skalvor_pid=$!
    local window
    window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Skalvor$' | tail -n 1)"
    # No window manager: the window gets the keyboard only when given it.
    xdotool windowfocus --sync "$window"
}
step "Skalvor starts" start_skalvor
# Round the whole window and back one, so that Ctrl+L moves the focus from elsewhere.
for n in 1 2 3 4 5 6 7 8 9 10; do
    step "Tab $n" keys Tab
done
step "Shift+Tab" keys shift+Tab
step "Ctrl+L" keys ctrl+l
# "One Love" is in the demo library.
step "type love" xdotool type --delay 150 love
step "Return" keys Return
step "Ctrl+P" keys ctrl+p
step "Ctrl+P again" keys ctrl+p
step "Tab after the search" keys Tab
echo "== took $(($(date +%s) - started)) s"
kill -0 "$skalvor_pid" 2>/dev/null || { echo "Skalvor exited early:" >&2; cat "$work/skalvor.log" >&2; exit 1; }
