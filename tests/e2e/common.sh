# Sourced by the end-to-end scripts: a work folder removed on exit with every process they start
# (add each pid to pids), fail, and an X server of their own.
#   e2e_begin NAME BUILD_DIR     sets build, here (this folder), work
#   start_xvfb [WIDTHxHEIGHT]    starts Xvfb on a free display (1024x768 unless told) and exports
#                                DISPLAY
e2e_begin() {
    e2e_name="$1"
    build="$(cd "$2" && pwd)"
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    work="$(mktemp -d)"
    pids=()
    trap e2e_cleanup EXIT
    trap 'exit 1' INT TERM
}

e2e_cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

fail() { echo "$e2e_name: FAIL: $*" >&2; exit 1; }

start_xvfb() {
    exec 3> "$work/display"
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}

# The recording stand-in player's log ($SKALVOR_PLAYER_LOG): how many calls it got, waiting for N
# of them (stretched by SKALVOR_E2E_SLOW), the arguments of call N (from 1) one per line, and a
# check of them. A script's own fail() is used, so that it can add what the program printed.
calls() { grep -c -- '--end--' "$SKALVOR_PLAYER_LOG" || true; }
wait_calls() {
    for _ in $(seq $((100 * ${SKALVOR_E2E_SLOW:-1}))); do [ "$(calls)" -ge "$1" ] && return 0; sleep 0.1; done
    fail "expected $1 player calls, got $(calls): $(cat "$SKALVOR_PLAYER_LOG")"
}
call() { awk -v n="$1" 'BEGIN{c=1} /^--end--$/{c++; next} c==n' "$SKALVOR_PLAYER_LOG"; }
expect_call() {
    local got; got="$(call "$1")"
    [ "$got" = "$2" ] || fail "player call $1: expected [$2], got [$got]"
}
