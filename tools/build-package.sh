#!/usr/bin/env bash
# Builds Skalvor's Debian package, BUILD_DIR/skalvor_VERSION_ARCH.deb (BUILD_DIR: build-pkg unless
# given), with Debian's compiler flags, hardening included (tools/configure-release.sh), and prints
# its path. The programs are built with debug information, which is stripped as they go into the
# package; tests, when the folder has them, are not installed into it.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-pkg}"
tools/install-dependencies.sh

# A folder the test command built is used as it is: configured alike, nothing is compiled again.
# A new one builds no tests.
if [ -f "$build/CMakeCache.txt" ]; then
    tools/configure-release.sh "$build"
else
    tools/configure-release.sh "$build" -DBUILD_TESTING=OFF
fi
cmake --build "$build"
# Only this build's package is left there, for tools/check-package.sh to find.
rm -f "$build"/*.deb
(cd "$build" && cpack >/dev/null)
ls "$build"/skalvor_*.deb
