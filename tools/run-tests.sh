#!/usr/bin/env bash
# Installs what is needed, builds Skalvor and runs every test: the suite (GUI tests offscreen, the
# end-to-end test in an Xvfb server of its own), the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, each fuzz target on its kept inputs and a fixed number of runs, and
# last the Debian package, built and checked with lintian, appstreamcli, desktop-file-validate and
# man.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh
jobs="$(nproc)"
phase() { echo "== $1 (at $((SECONDS / 60))m$((SECONDS % 60))s)"; }

phase "build and test"
tools/configure-release.sh build -DSKALVOR_WERROR=ON
cmake --build build
(cd build && ctest --output-on-failure --timeout 600 -j "$jobs")

phase "the same under AddressSanitizer and UndefinedBehaviorSanitizer"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKALVOR_WERROR=ON \
    -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build build-asan
# The two-computer rounds test a protocol between processes, not memory, and take minutes; the lock
# itself runs under the sanitizers in its own tests.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --timeout 900 -j "$jobs" -LE share)

phase "fuzzing: kept inputs, then a fixed number of runs from a fixed seed"
tools/run-fuzz.sh --fixed

phase "Debian package: lintian, AppStream metadata, desktop entry, manual pages"
# The package is made from the build tested above, not compiled again.
tools/check-package.sh build
phase "all passed"
