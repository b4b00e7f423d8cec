#!/usr/bin/env bash
# Runs a command as if on another computer that reaches a library through sshfs: in UTS, mount and
# PID namespaces of its own, with its own host name, machine id and boot id, and the served folder
# mounted at MOUNTPOINT. It sees no process and no flock() of any other "computer". Needs root.
#   on-computer.sh NAME PORT SERVED_DIR MOUNTPOINT COMMAND...
# The command's exit status is this script's; killing this script kills the whole "computer".
set -euo pipefail
[ $# -ge 5 ] || { echo "usage: $0 NAME PORT SERVED_DIR MOUNTPOINT COMMAND..." >&2; exit 2; }
name="$1" port="$2" served="$3" mountpoint="$4"
shift 4
ids="$(mktemp -d)"
trap 'rm -rf "$ids"' EXIT
# Ids made from the name, so that each "computer" keeps its own across runs.
printf '%s\n' "$(printf '%s' "machine-$name" | md5sum | cut -c1-32)" >"$ids/machine-id"
python3 -c 'import uuid, sys; print(uuid.uuid5(uuid.NAMESPACE_DNS, "boot-" + sys.argv[1]))' \
    "$name" >"$ids/boot_id"
mkdir -p "$mountpoint"
exec unshare --uts --mount --pid --fork --kill-child --mount-proc -- bash -c '
    set -e
    hostname "$1"
    mount --bind "$2/machine-id" /etc/machine-id
    mount --bind "$2/boot_id" /proc/sys/kernel/random/boot_id
    sshfs -o "directport=$3" "127.0.0.1:$4" "$5"
    shift 5
    "$@"
' on-computer "$name" "$ids" "$port" "$served" "$mountpoint" "$@"
