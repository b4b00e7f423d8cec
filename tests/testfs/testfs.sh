# Sourced by test scripts that put a folder behind skalvor-testfs: its mounts are released,
# unmounted and ended on exit, even when a test fails while the share hangs. Source it, set
# testfs_program (or build, for build/bin/skalvor-testfs), and mount after setting any EXIT trap
# of your own: the cleanup runs before it.
#   testfs_usable                     0 when /dev/fuse is there and a trial mount works; otherwise
#                                     1, with the reason in testfs_reason
#   testfs_mount SOURCE MOUNTPOINT [OPTION...]
#                                     mounts in the background (-f) with those options, waits
#                                     until the mount answers, sets testfs_socket to its control
#                                     socket; 1 with the reason on stderr when it cannot
#   testfs_send COMMAND [ARG...]      sends a command to $testfs_socket (the latest mount) and
#                                     prints the reply; non-zero when it is refused
#   testfs_count NAME                 one figure of "counts": a kind of request, in-flight,
#                                     max-in-flight
#   testfs_unmount MOUNTPOINT         releases and unmounts one mount now
#   testfs_settle [SOCKET...]         0 once those mounts (the latest, without any) have had no
#                                     request in flight for a second; 1 after 60 s of requests

# shellcheck shell=bash
testfs_pids=()
testfs_mountpoints=()
testfs_sockets=()
testfs_dir=""
testfs_socket=""
testfs_reason=""

testfs_program_path() {
    if [ -n "${testfs_program:-}" ]; then
        echo "$testfs_program"
    else
        echo "${build:?set testfs_program or build}/bin/skalvor-testfs"
    fi
}

# Puts testfs_cleanup in front of the EXIT trap, unless it is there already. (Should a script
# replace the trap afterwards, each program still ends its mount when the script's shell ends.)
testfs_register_cleanup() {
    [ -n "$testfs_dir" ] || testfs_dir="$(mktemp -d /tmp/testfs.XXXXXX)"
    local previous=()
    eval "previous=($(trap -p EXIT))"
    # shellcheck disable=SC2064 # the previous trap is fixed now
    case "${previous[2]:-}" in
    "testfs_cleanup; "*) ;;
    *) trap "testfs_cleanup; ${previous[2]:-}" EXIT ;;
    esac
    [ -n "$(trap -p TERM)" ] || trap 'exit 1' TERM
    [ -n "$(trap -p INT)" ] || trap 'exit 1' INT
    return 0
}

# Release first, so that nothing waits on the mount; then a lazy unmount, which cannot fail on
# a busy mount, and the program ends.
testfs_unmount_at() { # INDEX
    local program pid
    program="$(testfs_program_path)"
    pid="${testfs_pids[$1]}"
    [ -n "$pid" ] || return 0
    "$program" --send "${testfs_sockets[$1]}" release >/dev/null 2>&1 || true
    fusermount3 -u -z "${testfs_mountpoints[$1]}" 2>/dev/null ||
        umount -l "${testfs_mountpoints[$1]}" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    testfs_pids[$1]=""
}

testfs_unmount() { # MOUNTPOINT
    local i
    for i in "${!testfs_mountpoints[@]}"; do
        [ "${testfs_mountpoints[i]}" = "$1" ] && testfs_unmount_at "$i"
    done
    return 0
}

testfs_cleanup() {
    local i
    for i in "${!testfs_pids[@]}"; do testfs_unmount_at "$i"; done
    [ -n "$testfs_dir" ] && rm -rf "$testfs_dir"
    testfs_dir=""
}

testfs_mount() { # SOURCE MOUNTPOINT [OPTION...]
    local source="$1" mountpoint="$2" program index socket log pid
    shift 2
    program="$(testfs_program_path)"
    [ -x "$program" ] || { echo "testfs: no program at $program" >&2; return 1; }
    testfs_register_cleanup
    index=${#testfs_pids[@]}
    socket="$testfs_dir/$index.sock"
    log="$testfs_dir/$index.log"
    "$program" -f --die-with-parent --control "$socket" "$@" "$source" "$mountpoint" \
        >"$log" 2>&1 &
    pid=$!
    testfs_pids+=("$pid")
    testfs_mountpoints+=("$mountpoint")
    testfs_sockets+=("$socket")
    for _ in $(seq 300); do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "testfs: the mount on $mountpoint ended: $(cat "$log")" >&2
            testfs_pids[index]=""
            return 1
        fi
        if mountpoint -q "$mountpoint" && "$program" --send "$socket" caps >/dev/null 2>&1; then
            testfs_socket="$socket"
            return 0
        fi
        sleep 0.1
    done
    echo "testfs: $mountpoint was not mounted after 30 s: $(cat "$log")" >&2
    testfs_unmount_at "$index"
    return 1
}

testfs_send() { # COMMAND [ARG...]
    "$(testfs_program_path)" --send "$testfs_socket" "$@"
}

testfs_count() { # NAME
    testfs_send counts | awk -v name="$1" '$1 == name && NF == 2 { print $2 }'
}

testfs_usable() {
    testfs_reason=""
    if [ ! -c /dev/fuse ]; then
        testfs_reason="/dev/fuse is missing"
        return 1
    fi
    if [ "$(id -u)" -ne 0 ] && ! command -v fusermount3 >/dev/null; then
        testfs_reason="fusermount3 is missing (Debian package fuse3)"
        return 1
    fi
    local trial
    trial="$(mktemp -d)"
    mkdir "$trial/source" "$trial/mount"
    : >"$trial/source/probe"
    if ! testfs_mount "$trial/source" "$trial/mount" 2>"$trial/error" ||
        [ ! -e "$trial/mount/probe" ]; then
        testfs_reason="a trial mount failed: $(cat "$trial/error")"
        testfs_unmount "$trial/mount"
        rm -rf "$trial"
        return 1
    fi
    testfs_unmount "$trial/mount"
    rm -rf "$trial"
}

testfs_settle() { # [SOCKET...]
    local quiet=0 busy socket sockets=("$@")
    [ "${#sockets[@]}" -gt 0 ] || sockets=("$testfs_socket")
    for _ in $(seq 600); do
        busy=0
        for socket in "${sockets[@]}"; do
            [ "$(testfs_socket="$socket" testfs_count in-flight)" -eq 0 ] || busy=1
        done
        if [ "$busy" -eq 0 ]; then
            quiet=$((quiet + 1))
            [ "$quiet" -ge 10 ] && return 0
        else
            quiet=0
        fi
        sleep 0.1
    done
    return 1
}
