#!/usr/bin/env bash
# atspi-tree.sh BUILD_DIR: starts the real program on the demo library, on a private X display and
# accessibility bus, and reads its window through AT-SPI with check-tree.py.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
if [ -z "${SKALVOR_ON_A11Y_BUS:-}" ]; then
    exec "$here/on-accessibility-bus.sh" "$0" "$build"
fi
work="$(mktemp -d)"
trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
"$here/../../tools/make-demo-library.sh" "$work/demo" "$build" >/dev/null
cd "$work/demo"
# The registry of accessible applications is started on demand; started before the program, it is
# there when the program joins the bus.
/usr/bin/python3 -c "import pyatspi; pyatspi.Registry.getDesktop(0).childCount" >/dev/null 2>&1 || true
"$build/bin/skalvor" >"$work/skalvor.log" 2>&1 &
pid=$!
/usr/bin/python3 "$here/check-tree.py" || { cat "$work/skalvor.log" >&2; exit 1; }
