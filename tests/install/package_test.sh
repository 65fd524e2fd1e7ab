#!/usr/bin/env bash
# Makes the Debian package from the build and checks it without installing it: its file
# list, its version (the one the program prints) and its dependencies (one for each library
# the program links, the fonts, DOSBox recommended), lintian, the AppStream and desktop-entry
# validators. Then it unpacks the package into a folder of its own and starts the program
# from there on a private Xvfb, as a user whose home is empty: the first-run window must
# appear, and accepting it must create NEO.INI in that home's ~/.config/vantrel/, private to
# the user, and nothing beside the program.
#
# usage: package_test.sh <build directory> <project version> <expected file list>
set -euo pipefail
build=$1
version=$2
expected_files=$3
work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# --- The package --------------------------------------------------------------------------
(cd "$build" && cpack -B "$work/out" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$work/cpack.log")"
deb=$work/out/vantrel_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$work/out")"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort >"$work/files"
sort "$expected_files" | diff -u - "$work/files" >&2 || fail "the package holds other files"
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' >&2 ||
    fail "files not owned by root"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vantrel ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project $version"
depends=$(field Depends)
depends_on() { # package name: is it one of the alternatives-free entries of Depends?
    tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$1"
}
for font in fonts-liberation2 fonts-dejavu-core fonts-urw-base35; do
    depends_on "$font" || fail "Depends lacks $font: $depends"
done
tr ',' '\n' <<<"$(field Recommends)" | sed 's/^ *//; s/ .*//' | grep -qxF dosbox ||
    fail "dosbox is not recommended: $(field Recommends)"
tr ',' '\n' <<<"$(field Suggests)" | sed 's/^ *//; s/ .*//' | grep -qxF wine ||
    fail "wine is not suggested: $(field Suggests)"

# apt could install it here, dependencies and recommendations and all (only simulated).
apt-get install --simulate -o APT::Install-Recommends=true "$deb" >"$work/apt.log" 2>&1 ||
    fail "apt cannot install the package: $(cat "$work/apt.log")"

root=$work/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/vantrel

# Every library a program of the package links comes with a dependency on the package that
# holds it.
find "$root" -type f -perm -u+x | sort >"$work/programs"
grep -qxF "$program" "$work/programs" || fail "usr/bin/vantrel is not executable"
while read -r binary; do
    objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }' >"$work/needed"
    [ -s "$work/needed" ] || fail "objdump found no libraries in $binary"
    while read -r soname; do
        # ldd names the dynamic loader by its path alone, every other library as "name => path".
        path=$(ldd "$binary" | awk -v name="$soname" '
            $1 == name && $2 == "=>" { print $3 }
            substr($1, length($1) - length(name)) == "/" name { print $1 }' | head -n1)
        [ -n "$path" ] || fail "$soname is not found on this system"
        owner=
        for candidate in "$path" "$(realpath "$path")" "${path#/usr}" "/usr$path"; do
            owner=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) &&
                [ -n "$owner" ] && break
        done
        [ -n "$owner" ] || fail "no package holds $path"
        depends_on "$owner" || fail "$soname comes from $owner, which Depends lacks: $depends"
    done <"$work/needed"
done <"$work/programs"

# --- lintian and the validators -------------------------------------------------------------
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
grep -v 'running with root privileges' "$work/lintian.log" || true
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.log")"
entry=$root/usr/share/applications/vantrel.desktop
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -qxF 'Exec=vantrel' "$entry" || fail "the entry does not start vantrel from the PATH"
grep -qxF 'Icon=vantrel' "$entry" || fail "the entry does not name the theme's icon"
grep -qF "<binary>vantrel</binary>" "$root"/usr/share/metainfo/*.metainfo.xml ||
    fail "the metainfo does not name the program"
grep -qF "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml ||
    fail "the metainfo names another release"
zcat "$root/usr/share/man/man1/vantrel.1.gz" | grep -qF "\"Vantrel $version\"" ||
    fail "the manual page names another version"

# --- The command line, with no display at all ------------------------------------------------
printed=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "--version failed"
[ "$printed" = "vantrel $version" ] || fail "--version printed '$printed'"
status=0
env -u DISPLAY "$program" --no-such-option >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -ne 0 ] || fail "an unknown option ended with status 0"
[ ! -s "$work/out.txt" ] && [ "$(wc -l <"$work/err.txt")" -eq 1 ] ||
    fail "an unknown option printed: $(cat "$work/out.txt" "$work/err.txt")"

# --- First start of the unpacked program ------------------------------------------------------
# The unpacked folders are the user's own here, so they are made read-only, as /usr/bin is; a
# root run also gives up root's override of permissions, so that it meets them like a user.
home=$work/home
mkdir -p "$home"
chmod -R a-w "$root/usr"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --bounding-set -dac_override,-dac_read_search,-fowner)
fi

. "$(dirname "$0")/../support/xvfb_session.sh"
start_display

cd "$work"
env -u XDG_CONFIG_HOME -u DBUS_SESSION_BUS_ADDRESS HOME="$home" QT_QPA_PLATFORM=xcb \
    "${as_user[@]}" "$program" >"$work/vantrel.log" 2>&1 &
app_pid=$!
setup=$(window_named 'SETTING NEO-GEO')
[ ! -e "$home/.config/vantrel/NEO.INI" ] || fail "NEO.INI exists before the window was accepted"
click_button "$setup" 120 3120 # the tick
main=$(window_named 'VANTREL V2.0')

settings=$home/.config/vantrel/NEO.INI
[ -f "$settings" ] || fail "no $settings; home holds: $(find "$home")"
printf '[Path]\r\nNeoGeo=\r\nRoms=\r\nBmp=\r\n' | cmp - "$settings" ||
    fail "NEO.INI holds: $(od -c "$settings")"
for folder in "$home/.config" "$home/.config/vantrel"; do
    [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder has mode $(stat -c %a "$folder")"
done
[ -z "$(find "$root" -iname neo.ini)" ] || fail "NEO.INI was written beside the program"

click_button "$main" 6840 4800 # exit
program_ends "the exit button"
echo "PASS: $(basename "$deb")"
