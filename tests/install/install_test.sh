#!/usr/bin/env bash
# Installs the built program into a prefix with a blank in its name and checks the program
# folder: the executable and its metafile helper, a valid desktop entry named after the
# AppStream id whose Exec and Icon name the installed files, the icon in every size.
#
# usage: install_test.sh <build directory> <AppStream id>
set -euo pipefail
build=$1
appstream_id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/my games/Vantrel"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/$appstream_id.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/vantrel.svg"
[ -x "$prefix/vantrel" ] || fail "no executable at the top of the program folder"
# The front end starts its metafile drawing helper from its own folder.
[ -x "$prefix/vantrel-wmf" ] || fail "no metafile helper beside the executable"
[ -x "$prefix/vantrel-pad" ] || fail "no pad helper beside the executable"
[ -f "$entry" ] || fail "no desktop entry"
[ -f "$icon" ] || fail "no icon"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -qxF "Exec=\"$prefix/vantrel\"" "$entry" || fail "Exec does not name the installed program"
grep -qxF "Icon=$icon" "$entry" || fail "Icon does not name the installed icon"
for size in 16 24 32 48 64 128 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x$size/apps/vantrel.png" ] || fail "no $size-pixel icon"
done
echo "installed and checked in $prefix"
