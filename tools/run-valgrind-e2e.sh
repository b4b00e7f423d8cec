#!/usr/bin/env bash
# The end-to-end test once with the program under Valgrind memcheck (slow: a few minutes).
# Prints memcheck's error summary; errors in our own code make it fail.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh valgrind
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build >/dev/null
log="$PWD/build/valgrind-e2e.log"
SKALVOR_E2E_SLOW=15 SKALVOR_E2E_LOG="$log" \
SKALVOR_E2E_WRAPPER="valgrind --tool=memcheck --error-limit=no --num-callers=30 --suppressions=$PWD/tools/valgrind-system.supp" \
    tests/e2e/e2e.sh build
grep -E 'ERROR SUMMARY' "$log"
# Errors whose stack passes through our sources count; the system's own are listed in the summary.
if grep -A30 -E '^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|Source and destination)' "$log" |
    grep -qE 'src/(app|catalogue|exclusion|files|playback|state|ui)/'; then
    echo "valgrind: errors in Skalvor's own code, see $log" >&2
    exit 1
fi
echo "valgrind: no errors from Skalvor's code (full log: $log)"
