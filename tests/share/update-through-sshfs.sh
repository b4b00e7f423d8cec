#!/usr/bin/env bash
# A catalogue built on the library's own disk (nanosecond times), then updated through sshfs
# (whole seconds, no change time of its own): the update lists no folder again, nor does the next
# one; nor does one on the disk of a catalogue built through sshfs; and a track added through the
# share is still found. Usage: update-through-sshfs.sh BUILD
set -euo pipefail
build="${1:?usage: update-through-sshfs.sh BUILD}"
tool="$build/bin/skalvor-catalogue"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/share/sshfs.sh
source "$here/sshfs.sh"
if ! share_usable; then
    echo "skipped: $share_reason"
    exit 77
fi
work="$(mktemp -d /tmp/skalvor-sshfs.XXXXXX)"
trap 'share_cleanup; rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Folders listed by one update, from the tool's --verbose line.
listed() { # LIBRARY_ROOT
    local output
    output="$("$tool" --verbose "$1")" || fail "the update of $1 failed: $output"
    echo "$output" >&2
    sed -n 's/^folders listed: //p' <<<"$output"
}

songs() { # LIBRARY_ROOT
    "$tool" "$1" | sed -n 's/.*: [0-9]* artists, \([0-9]*\) songs.*/\1/p'
}

library="$work/disk/library"
for artist in $(seq -w 1 30); do
    for album in 1 2 3; do
        mkdir -p "$library/mp3/Artist $artist/Album $album"
        : >"$library/mp3/Artist $artist/Album $album/track.mp3"
    done
done
# At rest, with a part below the second as a disk keeps it: a folder changed moments ago would
# be listed again by every update until it settles.
find "$library/mp3" -type d -exec touch -d @1600000000.123456789 {} +
"$tool" "$library" >/dev/null || fail "the build on the disk failed"
[ "$(listed "$library")" = 0 ] || fail "an update on the disk listed folders again"

share_serve "$work/disk"
share_mount "$work/mounted"
shared="$work/mounted/library"
stat -c '%y %z' "$shared/mp3/Artist 01" | grep -q '\.000000000 .*\.000000000' ||
    fail "sshfs gives times below the second; this test needs a share that does not"

first="$(listed "$shared")"
[ "$first" = 0 ] || fail "the first update through sshfs listed $first folders again"
again="$(listed "$shared")"
[ "$again" = 0 ] || fail "an update through sshfs with nothing changed listed $again folders"

# The other way round: a catalogue built through sshfs (whole seconds) updated on the disk.
"$tool" --full "$shared" >/dev/null || fail "the full build through sshfs failed"
[ "$(listed "$library")" = 0 ] || fail "an update on the disk of a catalogue built through sshfs listed folders"
[ "$(listed "$shared")" = 0 ] || fail "an update through sshfs after one on the disk listed folders"

# A change through the share is seen through it.
: >"$shared/mp3/Artist 07/Album 2/new.mp3"
changed="$(listed "$shared")"
[ "$changed" -ge 1 ] || fail "a track added through sshfs was not listed"
[ "$(songs "$shared")" = 91 ] || fail "the track added through sshfs is not in the catalogue"
echo "ok"
