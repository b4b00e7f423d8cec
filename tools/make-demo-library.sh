#!/usr/bin/env bash
# Makes the demo: a library, its catalogue and an ini.dta in DEMO_FOLDER, once. A folder this
# script did not make is never touched.
set -euo pipefail
demo="$1"
build="$(cd "$2" && pwd)"
marker="$demo/.made-by-skalvor-demo"
[ -e "$marker" ] && exit 0
if [ -e "$demo" ] && [ -n "$(ls -A "$demo")" ]; then
    echo "$demo exists and was not made by this script; it is left as it is." >&2
    exit 1
fi
mkdir -p "$demo"
demo="$(cd "$demo" && pwd)"
QT_QPA_PLATFORM=offscreen "$build/bin/skalvor-demo" "$demo/library"
"$build/bin/skalvor-catalogue" "$demo/library"
(cd "$demo" && "$build/bin/skalvor-catalogue" --write-ini "$demo/library/" "$build/bin/skalvor-player")
touch "$marker"
