#!/usr/bin/env bash
# Configures BUILD_DIR as the release is built: RelWithDebInfo with Debian's compiler and linker
# flags, hardening included. The test command's build and the package are this one build, so the
# project is compiled once for both. Further arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
shift
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
