#!/usr/bin/env bash
# Builds the Debian package (tools/build-package.sh) and checks it as Debian would: lintian with
# no error or warning, the AppStream metadata and the desktop entry valid, every manual page
# rendering without a groff warning, and every command's --help naming its page and options that
# the page explains. Informational and pedantic lintian tags are shown but pass.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-pkg}"
tools/install-dependencies.sh
tools/build-package.sh "$build"
deb="$(ls "$build"/skalvor_*.deb)"
root="$build/package-contents"
rm -rf "$root"
dpkg-deb -x "$deb" "$root"

failures=0
fail() {
    echo "check-package: $*" >&2
    failures=$((failures + 1))
}

echo "== lintian $deb"
lintian --fail-on error,warning --display-info --pedantic "$deb" ||
    fail "lintian reports errors or warnings (E: or W: above) on $deb"

echo "== AppStream metadata"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net --pedantic "${metainfo[@]}" ||
    fail "appstreamcli finds ${metainfo[*]} invalid (see above)"
# Also checks that the metadata's launchable names the desktop entry installed beside it.
appstreamcli validate-tree --no-net "$root" ||
    fail "appstreamcli finds the installed tree $root invalid (see above)"

echo "== desktop entry"
for entry in "$root"/usr/share/applications/*.desktop; do
    # It exits 0 on warnings, which must not pass either.
    report="$(desktop-file-validate "$entry" 2>&1)" || true
    [ -z "$report" ] || fail "desktop-file-validate on $entry: $report"
done

echo "== manual pages and --help"
for program in "$root"/usr/bin/*; do
    name="$(basename "$program")"
    page="$root/usr/share/man/man1/$name.1.gz"
    if [ ! -f "$page" ]; then
        fail "$name has no manual page; write doc/man/$name.1 and list it in packaging/Documentation.cmake"
        continue
    fi
    warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)" || true
    [ -z "$warnings" ] || fail "groff warns about doc/man/$name.1: $warnings"

    help="$("$program" --help)" || fail "$name --help exits with status $?"
    grep -qF "$name(1)" <<<"$help" || fail "$name --help does not point to $name(1)"
    # The page's text with roff's escaped hyphens as plain ones.
    text="$(zcat "$page" | sed 's/\\-/-/g')"
    for option in $(grep -oE -- '(^|[ [])(--[a-z][a-z-]*|/ADD)' <<<"$help" | tr -d ' [' | sort -u); do
        grep -qF -- "$option" <<<"$text" || fail "$name --help offers $option, which doc/man/$name.1 does not explain"
    done
done

if [ "$failures" -ne 0 ]; then
    echo "check-package: $failures check(s) failed for $deb" >&2
    exit 1
fi
echo "check-package: $deb passes lintian, appstreamcli, desktop-file-validate and the manual-page checks"
