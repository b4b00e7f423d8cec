#!/usr/bin/env bash
# Builds Skalvor's Debian package, BUILD_DIR/skalvor_VERSION_ARCH.deb (BUILD_DIR: build-pkg unless
# given), with Debian's compiler flags, hardening included, and prints its path. The programs are
# built with debug information, which is stripped as they go into the package.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-pkg}"
tools/install-dependencies.sh

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build"
# Only this build's package is left there, for tools/check-package.sh to find.
rm -f "$build"/*.deb
(cd "$build" && cpack >/dev/null)
ls "$build"/skalvor_*.deb
