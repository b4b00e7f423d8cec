#!/usr/bin/env bash
# The tests' own FUSE file system (skalvor-testfs, through testfs.sh): the mount shows the source
# as it is, counts its requests, holds requests while hung or delayed and lets them go, answers
# EIO at and under a folder only, looks empty and full again, and lets 16 lookups in one folder
# wait at once. Exits 77 (skipped) where FUSE cannot mount.
# usage: check-testfs.sh SKALVOR-TESTFS
set -euo pipefail
testfs_program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
background=()
cleanup() {
    for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
# shellcheck source-path=SCRIPTDIR source=testfs.sh
source "$here/testfs.sh"
fail() { echo "testfs: FAIL: $*" >&2; exit 1; }

if ! testfs_usable; then
    echo "testfs: skipped: $testfs_reason"
    exit 77
fi

source="$work/source"
mount="$work/mount"
mkdir -p "$source/Artist 0001" "$source/Artist 0002/Album" "$source/Broken" \
    "$source/Broken again" "$source/many" "$mount"
printf 'one\n' >"$source/Artist 0001/01 one.mp3"
printf 'two\n' >"$source/Artist 0001/02 Æøå.mp3"
head -c 300000 /dev/zero | tr '\0' 'x' >"$source/Artist 0002/Album/big.mp3"
printf 'broken\n' >"$source/Broken/track.mp3"
printf 'fine\n' >"$source/Broken again/track.mp3"
ln -s "../Artist 0001/01 one.mp3" "$source/Artist 0002/link.mp3"
for i in $(seq 3); do : >"$source/many/track $i.mp3"; done
touch -d '2001-02-03 04:05:06' "$source/Artist 0001"

testfs_mount "$source" "$mount" || fail "cannot mount $source"
first="$testfs_socket"
# A second mount of the same tree, whose cached attributes and names last an hour: what it
# answers after a change of conditions proves that the kernel's cache was dropped, and only its
# lookups can wait when its folders have been seen.
mount2="$work/mount2"
mkdir "$mount2"
testfs_mount "$source" "$mount2" --attr-timeout 3600 || fail "cannot mount $source a second time"
second="$testfs_socket"
testfs_socket="$first"

listing() { (cd "$1" && find . -printf '%y %m %s %T@ %p -> %l\n' | sort); }
expect_in_flight() { # COUNT SECONDS [KIND]
    testfs_send wait-in-flight "$@" >/dev/null || fail "requests did not reach the mount"
}
expect_fails_with() { # MESSAGE PATH
    local output
    if output="$(ls "$2" 2>&1)"; then fail "ls $2 worked: $output"; fi
    [[ "$output" == *"$1"* ]] || fail "ls $2 said \"$output\", not $1"
}
expect_lists() { # PATH
    ls "$1" >/dev/null 2>&1 || fail "ls $1 failed: $(ls "$1" 2>&1)"
}

# The mount shows the source: names, types, modes, sizes, times, links, contents.
diff <(listing "$source") <(listing "$mount") || fail "the mount lists differently from its source"
diff -r --no-dereference "$source" "$mount" || fail "the mount's contents differ from its source"

# Counts move with the requests made.
testfs_send reset-counts >/dev/null
cat "$mount/Artist 0002/Album/big.mp3" >/dev/null
ls "$mount/Artist 0001" >/dev/null
for kind in open read opendir readdir; do
    [ "$(testfs_count "$kind")" -ge 1 ] || fail "no $kind counted: $(testfs_send counts)"
done
testfs_send reset-counts >/dev/null
[ "$(testfs_count read)" -eq 0 ] || fail "reset-counts left reads: $(testfs_send counts)"

# Hung: a listing waits until released, then finishes with the right names.
testfs_send hang >/dev/null
ls "$mount/Artist 0002" >"$work/ls.out" 2>&1 &
lister=$!
background+=("$lister")
expect_in_flight 1 60 # its lookup, getattr or opendir, as the kernel's cache has it
kill -0 "$lister" 2>/dev/null || fail "ls finished while the mount hung: $(cat "$work/ls.out")"
testfs_send release >/dev/null
wait "$lister" || fail "ls failed after the release: $(cat "$work/ls.out")"
grep -qx Album "$work/ls.out" || fail "ls after the release listed: $(cat "$work/ls.out")"

# Delayed: a request waits out the delay, and a shorter delay lets it go. (A name the kernel has
# not looked up yet, so that its cache cannot answer.)
: >"$source/many/new.mp3"
testfs_send delay 600000 >/dev/null
stat "$mount/many/new.mp3" >/dev/null 2>&1 &
stater=$!
background+=("$stater")
expect_in_flight 1 60
kill -0 "$stater" 2>/dev/null || fail "stat finished within a delay of ten minutes"
testfs_send delay 0 >/dev/null
wait "$stater" || fail "stat failed once the delay was lifted"

# EIO at a folder and under it, by whole names; other folders are untouched.
#   prefix given           fails with EIO                        still lists
eio_cases=(
    "Broken|Broken|Broken again"
    "/Broken/|Broken|Artist 0001"
    "Artist 0002/Album|Artist 0002/Album|Artist 0002"
    "|.|"
)
for case in "${eio_cases[@]}"; do
    IFS='|' read -r prefix failing working <<<"$case"
    testfs_send eio "$prefix" >/dev/null
    expect_fails_with "Input/output error" "$mount/$failing"
    [ -z "$working" ] || expect_lists "$mount/$working"
    testfs_send ok >/dev/null
    expect_lists "$mount/$failing"
done
testfs_send eio Broken >/dev/null
if cat "$mount/Broken/track.mp3" >/dev/null 2>&1; then fail "a file under the EIO folder was read"; fi
testfs_send ok >/dev/null
stat "$mount2/Broken/track.mp3" >/dev/null
testfs_socket="$second"
testfs_send eio Broken >/dev/null
if output="$(stat "$mount2/Broken/track.mp3" 2>&1)"; then fail "a cached name under EIO answered"; fi
[[ "$output" == *"Input/output error"* ]] || fail "stat of a cached name under EIO said: $output"
testfs_send ok >/dev/null
testfs_socket="$first"

# Empty, like a share that is not mounted: an empty root, and even names the kernel had
# looked up are gone; full again, it is all back.
for mounted in "$first|$mount" "$second|$mount2"; do
    IFS='|' read -r testfs_socket at <<<"$mounted"
    stat "$at/Artist 0001" >/dev/null
    testfs_send empty >/dev/null
    [ -z "$(ls -A "$at")" ] || fail "the empty mount lists: $(ls -A "$at")"
    if output="$(stat "$at/Artist 0001" 2>&1)"; then fail "a name in the empty $at answered"; fi
    [[ "$output" == *"No such file or directory"* ]] || fail "stat in the empty $at said: $output"
    testfs_send full >/dev/null
    diff <(listing "$source") <(listing "$at") || fail "$at lists differently once full again"
done

# Many at once: 16 lookups in one folder are in flight together (on the second mount, where
# the folder's attributes are cached, so that the lookups are all that waits).
# Names new to the kernel, so that each stat asks.
testfs_socket="$second"
for i in $(seq 16); do : >"$source/many/new $i.mp3"; done
stat "$mount2/many" >/dev/null
testfs_send hang >/dev/null
statters=()
for i in $(seq 16); do
    stat "$mount2/many/new $i.mp3" >/dev/null &
    statters+=($!)
    background+=($!)
done
if ! testfs_send wait-in-flight 16 60 lookup >/dev/null; then
    reached="$(testfs_send counts | awk '$1 == "in-flight" && $2 == "lookup" { print $3 }')"
    testfs_send release >/dev/null
    fail "only ${reached:-0} of 16 lookups in one folder were in flight at once"
fi
max="$(testfs_count max-in-flight)"
testfs_send release >/dev/null
for pid in "${statters[@]}"; do wait "$pid" || fail "a stat failed after the release"; done
echo "testfs: 16 lookups in one folder were in flight at once (max-in-flight $max)"

# The client says why when there is no mount to talk to, and refuses unknown commands.
if "$testfs_program" --send "$work/nothing.sock" counts 2>"$work/send.err"; then
    fail "--send to a missing socket succeeded"
fi
grep -q "cannot reach the control socket" "$work/send.err" || fail "--send said: $(cat "$work/send.err")"
if testfs_send frobnicate 2>/dev/null; then fail "an unknown command was accepted"; fi

echo "testfs: pass"
