# Sourced by test scripts that reach a folder through sshfs, the way a library on a NAS is reached:
# OpenSSH's sftp-server, behind socat on a loopback port, and sshfs connecting to that port
# directly (no sshd, no keys). Works as root and without a display.
#   share_serve DIR                   serves DIR; sets SHARE_PORT (and SHARE_DIR, absolute) to it
#   share_mount MOUNTPOINT [OPTION...]
#                                     mounts the latest served DIR at MOUNTPOINT with those sshfs
#                                     options (none given: sshfs's own, with its 20 s attribute
#                                     cache) and waits until it is mounted; 1 with the reason on
#                                     stderr when it cannot
#   share_unmount MOUNTPOINT          unmounts one mount now
#   share_cleanup                     unmounts every mount made here (lazily if busy) and stops
#                                     every server; for `trap share_cleanup EXIT`
#   share_usable                      0 when sshfs, socat, sftp-server and FUSE are there; else 1,
#                                     with the reason in share_reason

# shellcheck shell=bash
share_server_pids=()
share_mount_pids=()
share_mountpoints=()
share_reason=""
SHARE_PORT=""
SHARE_DIR=""

share_sftp_server() {
    local candidate
    for candidate in /usr/lib/openssh/sftp-server /usr/lib/sftp-server /usr/libexec/sftp-server; do
        [ -x "$candidate" ] && { echo "$candidate"; return 0; }
    done
    return 1
}

share_usable() {
    local program
    for program in sshfs socat fusermount3; do
        command -v "$program" >/dev/null ||
            { share_reason="$program is not installed"; return 1; }
    done
    share_sftp_server >/dev/null || { share_reason="OpenSSH's sftp-server is not installed"; return 1; }
    [ -c /dev/fuse ] || { share_reason="/dev/fuse is missing"; return 1; }
    return 0
}

# A port the kernel has just handed out and taken back; socat may still lose it to another
# program, so serving tries again with another.
share_free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

share_serve() { # DIR
    local dir server port pid attempt
    dir="$(cd "$1" && pwd -P)" || { echo "share_serve: no folder $1" >&2; return 1; }
    server="$(share_sftp_server)" || { echo "share_serve: sftp-server is not installed" >&2; return 1; }
    for attempt in 1 2 3 4 5; do
        port="$(share_free_port)" || return 1
        # One sftp-server a connection. sshfs names DIR by its absolute path, so the server's
        # own start folder does not matter (and socat need not quote DIR).
        socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" "EXEC:$server,nofork" \
            2>/dev/null &
        pid=$!
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
                share_server_pids+=("$pid")
                SHARE_PORT="$port"
                SHARE_DIR="$dir"
                return 0
            fi
            sleep 0.05
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        echo "share_serve: socat did not listen on port $port (attempt $attempt)" >&2
    done
    return 1
}

share_mount() { # MOUNTPOINT [OPTION...]
    local mountpoint="$1" pid
    shift
    [ -n "$SHARE_PORT" ] || { echo "share_mount: nothing served (share_serve first)" >&2; return 1; }
    mkdir -p "$mountpoint"
    mountpoint="$(cd "$mountpoint" && pwd -P)"
    # In the foreground, so that its process is known and can be ended with the mount.
    sshfs -f -o "directport=$SHARE_PORT" "$@" "127.0.0.1:$SHARE_DIR" "$mountpoint" &
    pid=$!
    for _ in $(seq 200); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null || true
            echo "share_mount: sshfs ended before $mountpoint was mounted" >&2
            return 1
        fi
        if mountpoint -q "$mountpoint"; then
            share_mount_pids+=("$pid")
            share_mountpoints+=("$mountpoint")
            return 0
        fi
        sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    echo "share_mount: $mountpoint was not mounted after 10 s" >&2
    return 1
}

share_unmount_at() { # INDEX
    local pid="${share_mount_pids[$1]}"
    [ -n "$pid" ] || return 0
    fusermount3 -u "${share_mountpoints[$1]}" 2>/dev/null ||
        fusermount3 -u -z "${share_mountpoints[$1]}" 2>/dev/null ||
        umount -l "${share_mountpoints[$1]}" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    share_mount_pids[$1]=""
}

share_unmount() { # MOUNTPOINT
    local i target
    target="$(cd "$1" 2>/dev/null && pwd -P || echo "$1")"
    for i in "${!share_mountpoints[@]}"; do
        [ "${share_mountpoints[i]}" = "$target" ] && share_unmount_at "$i"
    done
    return 0
}

share_cleanup() {
    local i pid
    for i in "${!share_mount_pids[@]}"; do share_unmount_at "$i"; done
    # The servers' sftp-servers end with their connections, which the unmounts closed.
    for pid in "${share_server_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    share_server_pids=()
    return 0
}
