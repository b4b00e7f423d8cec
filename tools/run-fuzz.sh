#!/usr/bin/env bash
# Fuzz targets, two ways:
#   tools/run-fuzz.sh --fixed    what the test command runs: each target replays its kept
#                                regression inputs and seed corpus, then a fixed number of runs
#                                from a fixed seed into a fresh corpus, so every run of the test
#                                command tries the same inputs however fast the machine is.
#   tools/run-fuzz.sh SECONDS    a campaign (default 60 s a target) from a random seed, growing
#                                build-fuzz/corpus/; findings land in build-fuzz/findings/. Keep
#                                each one, once fixed, in tests/fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=campaign
seconds=60
case "${1:-}" in
    --fixed) mode=fixed ;;
    "") ;;
    *) seconds="$1"
       [[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] ||
           { echo "usage: tools/run-fuzz.sh [--fixed | SECONDS > 0]" >&2; exit 2; } ;;
esac
tools/install-dependencies.sh
targets=(recordfile catalogue coverpath search earliercatalogue)
# Runs per target in the fixed mode, sized by each target's speed (the catalogue target starts
# the Access reader for most inputs, about 30 runs a second).
declare -A fixedRuns=([recordfile]=20000 [catalogue]=1000 [coverpath]=20000 [search]=8000
    [earliercatalogue]=3000)

export SKALVOR_JET_READER="$PWD/build-fuzz/libexec/skalvor/skalvor-jet-reader"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSKALVOR_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}" >/dev/null
mkdir -p build-fuzz/findings
export ASAN_OPTIONS=detect_leaks=0
export QT_HASH_SEED=0 # Qt's hashes otherwise differ from run to run, and with them coverage
status=0
for target in "${targets[@]}"; do
    binary="build-fuzz/tests/fuzz/fuzz_$target"
    regressions=(tests/fuzz/regressions/$target/*)
    if [ -e "${regressions[0]}" ]; then
        if ! "$binary" "${regressions[@]}" >"build-fuzz/$target-regressions.log" 2>&1; then
            echo "fuzz: $target fails on a kept regression input, see build-fuzz/$target-regressions.log" >&2
            tail -n 30 "build-fuzz/$target-regressions.log" >&2
            status=1
            continue
        fi
    fi
    if [ "$mode" = fixed ]; then
        corpus="$(mktemp -d)"
        limits=(-runs="${fixedRuns[$target]}" -seed=1 -timeout=600)
        what="fixed seed"
    else
        corpus="build-fuzz/corpus/$target"
        mkdir -p "$corpus"
        limits=(-max_total_time="$seconds" -timeout=90)
        what="${seconds} s"
    fi
    if "$binary" "$corpus" "tests/fuzz/corpus/$target" "${limits[@]}" -max_len=200000 \
        -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$target-" >"build-fuzz/$target.log" 2>&1; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/$target.log" | grep -o '[0-9]*$')
        echo "fuzz: $target: ${runs:-?} runs ($what), nothing found"
    else
        echo "fuzz: $target: FOUND a failure ($what), see build-fuzz/$target.log and build-fuzz/findings/" >&2
        tail -n 30 "build-fuzz/$target.log" >&2
        status=1
    fi
    [ "$mode" = fixed ] && rm -rf "$corpus"
done
exit $status
