#!/usr/bin/env bash
# Runs test functions of a QtTest program as an ordinary user: file permissions do not bind
# root, so tests of read-only files would only skip when the suite runs as root (as it does in
# containers and CI). Fails if a function skips or fails.
#   run-unprivileged.sh PROGRAM FUNCTION...
set -euo pipefail
program="$1"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ "$(id -u)" = 0 ]; then
    # The build tree may lie where nobody cannot reach it: run a copy from a folder of its own.
    cp "$program" "$work/"
    chmod 755 "$work" "$work/$(basename "$program")"
    # A program the test starts (SKALVOR_CATALOGUE_TOOL) is copied beside it for the same reason.
    if [ -n "${SKALVOR_CATALOGUE_TOOL:-}" ]; then
        cp "$SKALVOR_CATALOGUE_TOOL" "$work/"
        SKALVOR_CATALOGUE_TOOL="$work/$(basename "$SKALVOR_CATALOGUE_TOOL")"
        chmod 755 "$SKALVOR_CATALOGUE_TOOL"
        export SKALVOR_CATALOGUE_TOOL
    fi
    mkdir "$work/tmp"
    chown 65534:65534 "$work/tmp"
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups "$work/$(basename "$program")")
else
    mkdir "$work/tmp"
    run=("$program")
fi
output="$(env HOME="$work/tmp" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/tmp" \
    QT_QPA_PLATFORM=offscreen "${run[@]}" "$@" 2>&1)" || status=$?
echo "$output"
[ "${status:-0}" = 0 ] || exit "$status"
totals="$(grep '^Totals:' <<<"$output")"
grep -q ' 0 skipped' <<<"$totals" || { echo "run-unprivileged: a test skipped" >&2; exit 1; }
