#!/usr/bin/env bash
# check-layers.sh: fails when a source file includes a header of a layer above its own.
#   core/, jet-reader/, catalogue-tool/  may include core/
#   player-bridge/, player-exec/  stand alone: only their own files
#   window/             may include core/ and window/
#   app/                may include all three
# Within core/, files/ (record files, settings, the library's layout) is the bottom: it includes
# only files/.
# Each quoted include is resolved as the compiler would (beside the file, then in the layers'
# folders, and the app's "app/..." from src/); one that lands in a layer the file may not see, or
# nowhere, is reported.
# usage: tools/check-layers.sh [SRC_DIR]        (default: src/ of this project)
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/../src}" && pwd)

declare -A allowed=([core]="core" [jet-reader]="core" [catalogue-tool]="core" [player-bridge]="player-bridge"
    [player-exec]="player-exec"
    [window]="window core" [app]="app window core")
failures=0
while IFS= read -r -d '' file; do
    relative=${file#"$src"/}
    layer=${relative%%/*}
    if [ -z "${allowed[$layer]+set}" ]; then
        echo "$relative: in no known layer (${!allowed[*]})" >&2
        failures=$((failures + 1))
        continue
    fi
    while IFS= read -r included; do
        found=""
        for candidate in "$(dirname "$file")/$included" "$src/core/$included" "$src/window/$included" "$src/$included"; do
            if [ -f "$candidate" ]; then
                found=$(realpath "$candidate")
                break
            fi
        done
        if [ -z "$found" ]; then
            echo "$relative includes \"$included\", which is in no layer" >&2
            failures=$((failures + 1))
            continue
        fi
        target=${found#"$src"/}
        target_layer=${target%%/*}
        if [[ " ${allowed[$layer]} " != *" $target_layer "* ]]; then
            echo "$relative includes \"$included\" from $target_layer/, which $layer/ may not see" >&2
            failures=$((failures + 1))
        elif [[ $relative == core/files/* && $target != core/files/* ]]; then
            echo "$relative includes \"$included\" from ${target%/*}/, above core/files/" >&2
            failures=$((failures + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" | grep -v '\.moc$' || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if [ "$failures" -gt 0 ]; then
    echo "layers: $failures include(s) cross a layer boundary upwards" >&2
    exit 1
fi
echo "layers: every include stays within what its layer may see"
