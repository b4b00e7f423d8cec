#!/usr/bin/env bash
# Installs what is needed, builds Skalvor and runs every test (GUI tests offscreen, end-to-end
# tests in an Xvfb server of their own).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
cd build
ctest --output-on-failure --timeout 600 -j "$(nproc)"
