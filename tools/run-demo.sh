#!/usr/bin/env bash
# Installs what is needed, builds Skalvor, makes a demo library once (in ./demo) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
tools/make-demo-library.sh demo build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found. To run Skalvor without one, start it under Xvfb:" >&2
    echo "    (cd demo && xvfb-run -a ../build/bin/skalvor)" >&2
    echo "or render a picture of the window with:" >&2
    echo "    (cd demo && QT_QPA_PLATFORM=offscreen ../build/bin/skalvor-screenshot ../build/screenshots)" >&2
    exit 1
fi
cd demo
exec ../build/bin/skalvor
