#!/usr/bin/env bash
# check-format.sh: fails when a C++ file under version control is not laid out as .clang-format
# says; `clang-format -i FILE` puts it right.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "format: the files above differ from .clang-format; run clang-format -i on them" >&2
    exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
