#!/usr/bin/env bash
# Runs each fuzz target for SECONDS (default 60) after replaying its kept regression inputs.
# New findings land in build-fuzz/findings/; keep each as a regression input once it is fixed.
# SKALVOR_FUZZ_SEED fixes the fuzzer's random seed (the test command's short runs use one, so that
# they try the same inputs every time); without it each run explores anew.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ "$seconds" -gt 0 ] || { echo "usage: tools/run-fuzz.sh [SECONDS > 0]" >&2; exit 2; }
tools/install-dependencies.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSKALVOR_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    >/dev/null
cmake --build build-fuzz --target fuzz_recordfile fuzz_catalogue fuzz_coverpath >/dev/null
mkdir -p build-fuzz/findings
export ASAN_OPTIONS=detect_leaks=0
status=0
for target in recordfile catalogue coverpath; do
    binary="build-fuzz/tests/fuzz/fuzz_$target"
    corpus="build-fuzz/corpus/$target"
    mkdir -p "$corpus"
    regressions=(tests/fuzz/regressions/$target/*)
    if [ -e "${regressions[0]}" ]; then
        "$binary" "${regressions[@]}" >/dev/null 2>&1 || { echo "fuzz: $target fails on a kept regression input" >&2; status=1; }
    fi
    if "$binary" "$corpus" "tests/fuzz/corpus/$target" -max_total_time="$seconds" -max_len=200000 \
        -timeout=90 -rss_limit_mb=2048 -print_final_stats=1 \
        ${SKALVOR_FUZZ_SEED:+-seed="$SKALVOR_FUZZ_SEED"} \
        -artifact_prefix="build-fuzz/findings/$target-" >"build-fuzz/$target.log" 2>&1; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/$target.log" | grep -o '[0-9]*$')
        echo "fuzz: $target: ${runs:-?} runs in ${seconds} s, nothing found"
    else
        echo "fuzz: $target: FOUND a failure, see build-fuzz/$target.log and build-fuzz/findings/" >&2
        tail -n 30 "build-fuzz/$target.log" >&2
        status=1
    fi
done
exit $status
