#!/usr/bin/env bash
# Makes the Debian package from the build and checks it without installing it: made twice with the
# same SOURCE_DATE_EPOCH it is the same bytes, and so is the package of a second checkout of the
# sources whose files have other times (but in a sanitizer build); its file list (the icon in every
# size), its version (the one the program prints), the build's identity variables in the control
# file, the desktop entry, the metainfo, the copyright file and the main window's banner; its
# dependencies (one for each library the program links, the fonts, DOSBox recommended); programs
# without RUNPATH or .comment; lintian, both AppStream validators and the desktop-entry validator.
# Then it unpacks the package into a folder of its own and starts the program from there on a
# private Xvfb: without a display it says so and ends with status 1; as a user whose home is empty,
# with a NEO.INI planted beside the program, the first-run window must appear (the planted file is
# not read), and accepting it must create NEO.INI in that home's ~/.config/vantrel/, private to the
# user, and nothing beside the program (every window, the picker's too, showing the application
# icon); then as root, who could write there, the same, in root's own home, the user's settings
# untouched.
#
# usage: package_test.sh <build directory> <project version> <expected file list> <contact>
#                        <homepage> <bug tracker> <maintainer> <AppStream id> <source directory>
set -euo pipefail
build=$(realpath "$1")
version=$2
expected_files=$3
contact=$4
homepage=$5
bugtracker=$6
maintainer=$7
appstream_id=$8
source=$(realpath "$9")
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

# --- The package, twice ----------------------------------------------------------------------
# The date of the changelog's newest entry, as dpkg-buildpackage takes it. Between the two
# packages the files they are made from get new time stamps; the bytes must not change.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(date -d "$(dpkg-parsechangelog -l "$build/packaging/changelog" -S Date)" +%s)
make_package() {
    (cd "$build" && cpack -B "$work/$1" >"$work/cpack.log" 2>&1) ||
        fail "cpack failed: $(cat "$work/cpack.log")"
    local made=$work/$1/vantrel_${version}_$(dpkg --print-architecture).deb
    [ -f "$made" ] || fail "no $(basename "$made"); made: $(ls "$work/$1")"
}
make_package first
sleep 1.1
find "$build/packaging" "$build/resources" -type f -exec touch {} +
make_package out
deb=$work/out/vantrel_${version}_$(dpkg --print-architecture).deb
cmp "$work/first/$(basename "$deb")" "$deb" ||
    fail "two packages with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH differ"

# A second checkout of the same sources, made at another time: every file of it dated 17
# minutes before the first checkout's title table, built as the first build was (its cache's
# compiler, flags, build type and identity) in the same place relative to its sources, and
# packed. Its package must be the first's, byte for byte. Not in a sanitizer build, whose
# programs keep the path of each source file they were built from, as it was, for their
# reports: the same sources in another folder make other programs there.
if [ "$(sed -n 's/^VANTREL_SANITIZE:BOOL=//p' "$build/CMakeCache.txt")" != ON ]; then
    checkout=$work/checkout/source
    mkdir -p "$checkout"
    if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' file; do [ -f "$file" ] && printf '%s\0' "$file"; done |
            xargs -0 cp --parents -t "$checkout")
    else
        tar -C "$source" --exclude-tag=CMakeCache.txt -cf - . | tar -C "$checkout" -xf -
    fi
    titles=games/neogeo_titles.tsv
    find "$checkout" -exec touch -h -d "@$(($(stat -c %Y "$source/$titles") - 17 * 60))" {} +
    [ "$(stat -c %Y "$checkout/$titles")" != "$(stat -c %Y "$source/$titles")" ] ||
        fail "the second checkout's files have the first's times"
    second_build=$(realpath -m "$checkout/$(realpath -m --relative-to="$source" "$build")")
    [[ "$second_build" == "$work/checkout/"* ]] ||
        fail "the build folder $build is too far from the sources"
    # What shapes the programs: the compiler, its flags, the build type, the project's options.
    shaping='CMAKE_BUILD_TYPE|CMAKE_CXX_COMPILER|CMAKE_CXX_FLAGS|CMAKE_EXE_LINKER_FLAGS'
    shaping+='|VANTREL_[A-Z_]+'
    cached=()
    while IFS= read -r line; do
        cached+=("-D$line")
    done < <(grep -E "^($shaping):" "$build/CMakeCache.txt")
    generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
    jobs=$(nproc)
    [ "$jobs" -le 8 ] || jobs=8
    (cmake -S "$checkout" -B "$second_build" -G "$generator" "${cached[@]}" -DBUILD_TESTING=OFF \
        -DVANTREL_BENCHMARKS=OFF -DVANTREL_FUZZ=OFF && cmake --build "$second_build" -j"$jobs" &&
        cd "$second_build" && cpack -B "$work/second") >"$work/second.log" 2>&1 ||
        fail "the second checkout did not build: $(tail -n 30 "$work/second.log")"
    second=$work/second/$(basename "$deb")
    if ! cmp -s "$deb" "$second"; then
        dpkg-deb -R "$deb" "$work/first-files"
        dpkg-deb -R "$second" "$work/second-files"
        fail "the package of a checkout made later differs: $(diff -rq "$work/first-files" \
            "$work/second-files" 2>&1 | head -n 10)"
    fi
fi

dpkg-deb -c "$deb" | awk -v epoch="$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M')" '
    $4 " " $5 != epoch { print; late = 1 } END { exit late }' >&2 ||
    fail "files not dated SOURCE_DATE_EPOCH"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort >"$work/files"
sed "s/@APPSTREAM_ID@/$appstream_id/" "$expected_files" | sort | diff -u - "$work/files" >&2 ||
    fail "the package holds other files"
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' >&2 ||
    fail "files not owned by root"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vantrel ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project $version"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer: $(field Maintainer)"
[ "$(field Homepage)" = "$homepage" ] || fail "Homepage: $(field Homepage)"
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

# The system layout's programs find every library in the system's folders, and carry no more
# than Debian's own programs do.
while read -r binary; do
    ! objdump -p "$binary" | grep -E 'RUNPATH|RPATH' >&2 || fail "$binary has a run path"
    ! readelf -S "$binary" | grep -F '.comment' >&2 || fail "$binary keeps its .comment"
done <"$work/programs"

# --- lintian and the validators -------------------------------------------------------------
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
grep -v 'running with root privileges' "$work/lintian.log" || true
metainfo=$root/usr/share/metainfo/$appstream_id.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.log")"
appstream-util validate --nonet "$metainfo" >"$work/appstream-util.log" 2>&1 ||
    fail "appstream-util: $(cat "$work/appstream-util.log")"
entry=$root/usr/share/applications/$appstream_id.desktop
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -qxF 'Exec=vantrel' "$entry" || fail "the entry does not start vantrel from the PATH"
grep -qxF 'Icon=vantrel' "$entry" || fail "the entry does not name the theme's icon"
for text in "<id>$appstream_id</id>" "<binary>vantrel</binary>" \
    "<launchable type=\"desktop-id\">$appstream_id.desktop</launchable>" \
    "<url type=\"homepage\">$homepage</url>" "<url type=\"bugtracker\">$bugtracker</url>" \
    "<image type=\"source\">$homepage/docs/main-window.png</image>" \
    "<project_license>MIT</project_license>" "<release version=\"$version\""; do
    grep -qF "$text" "$metainfo" || fail "the metainfo lacks $text"
done
copyright=$root/usr/share/doc/vantrel/copyright
for line in "Upstream-Contact: $contact" "Source: $homepage" "License: Expat"; do
    grep -qxF "$line" "$copyright" || fail "the copyright file lacks '$line'"
done
# The main window's banner and its tooltip, as the program holds them.
grep -qaF "FOR BUGFIX SEND ME AN E-MAIL $contact" "$program" ||
    fail "the program's banner does not name $contact"
grep -qaF "$homepage" "$program" || fail "the program does not hold $homepage"
zcat "$root/usr/share/man/man1/vantrel.1.gz" | grep -qF "\"Vantrel $version\"" ||
    fail "the manual page names another version"
for size in 16 24 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/vantrel.png
    file "$icon" | grep -qF "PNG image data, $size x $size," ||
        fail "the $size-pixel icon is $(file "$icon")"
done

# --- The command line, with no display at all ------------------------------------------------
printed=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "--version failed"
[ "$printed" = "vantrel $version" ] || fail "--version printed '$printed'"
status=0
env -u DISPLAY "$program" --no-such-option >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -ne 0 ] || fail "an unknown option ended with status 0"
[ ! -s "$work/out.txt" ] && [ "$(wc -l <"$work/err.txt")" -eq 1 ] ||
    fail "an unknown option printed: $(cat "$work/out.txt" "$work/err.txt")"
# Without a display: one line that says so, and status 1 (Qt alone aborts).
for display in "-u DISPLAY" "DISPLAY=:$((RANDOM + 1000))"; do
    status=0
    # shellcheck disable=SC2086 # the two words of env's option
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $display "$program" >"$work/out.txt" 2>"$work/err.txt" ||
        status=$?
    [ "$status" -eq 1 ] || fail "without a display ($display) the status was $status"
    [ ! -s "$work/out.txt" ] && [ "$(wc -l <"$work/err.txt")" -eq 1 ] &&
        grep -q '^vantrel: no display found' "$work/err.txt" ||
        fail "without a display ($display) it printed: $(cat "$work/out.txt" "$work/err.txt")"
done

# --- First start of the unpacked program ------------------------------------------------------
# A NEO.INI beside the installed program, as a root run of an earlier version left it: it
# must not be read (its ROM folder "/" and its game would show), by a user or by root.
planted=$root/usr/bin/NEO.INI
printf '[Path]\r\nNeoGeo=/\r\nRoms=/\r\nBmp=/\r\n[planted]\r\nVideo=1\r\n' >"$planted"
cp "$planted" "$work/planted"
beside_program() { find "$root/usr/bin" "$root/usr/libexec" | sort; }
beside_program >"$work/beside"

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

shows_the_icon() { # window id, name: the icon made from the SVG, in its own sizes
    # Qt hands the window manager the icon's sizes up to 128; a drawn icon, or none, would
    # give Qt's standard sizes (no 24) or nothing.
    local sizes
    sizes=$(xprop -id "$1" _NET_WM_ICON 2>&1 | sed -n 's/.*Icon (\([0-9]*\) x [0-9]*).*/\1/p' |
        tr '\n' ' ')
    [ "$sizes" = "16 24 32 48 64 128 " ] ||
        fail "$2 does not show the application icon; icon sizes: '$sizes'"
}

first_start() { # home, what runs it (the user or root); accepts the first-run window, exits
    local home=$1 who=$2
    shift 2
    env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" \
        QT_QPA_PLATFORM=xcb "$@" "$program" >"$work/vantrel.log" 2>&1 &
    app_pid=$!
    local setup main
    setup=$(window_named 'SETTING NEO-GEO')
    [ ! -e "$home/.config/vantrel/NEO.INI" ] ||
        fail "$who: NEO.INI exists before the window was accepted"
    shows_the_icon "$setup" 'SETTING NEO-GEO'
    click_button "$setup" 3480 1440 # FIND DIRECTORY, for the ROM directory
    local picker
    picker=$(window_named 'FIND DIRECTORY')
    shows_the_icon "$picker" 'FIND DIRECTORY'
    click_button "$picker" 3720 3120 # cancel
    window_gone 'FIND DIRECTORY'
    click_button "$setup" 120 3120 # the tick
    main=$(window_named 'VANTREL V2.0')
    shows_the_icon "$main" 'VANTREL V2.0'

    local settings=$home/.config/vantrel/NEO.INI
    [ -f "$settings" ] || fail "$who: no $settings; home holds: $(find "$home")"
    printf '[Path]\r\nNeoGeo=\r\nRoms=\r\nBmp=\r\n' | cmp - "$settings" ||
        fail "$who: NEO.INI holds: $(od -c "$settings")"
    for folder in "$home/.config" "$home/.config/vantrel"; do
        [ "$(stat -c %a "$folder")" = 700 ] || fail "$who: $folder has mode $(stat -c %a "$folder")"
    done
    beside_program | diff -u "$work/beside" - >&2 || fail "$who: files were written beside the program"
    cmp -s "$work/planted" "$planted" || fail "$who: the NEO.INI beside the program was changed"

    click_button "$main" 6840 4800 # exit
    program_ends "the exit button ($who)"
}

cd "$work"
first_start "$home" "a user" "${as_user[@]}"
cp "$home/.config/vantrel/NEO.INI" "$work/user-settings"

# root may write beside the program, as in /usr/bin: it keeps to its own folder all the same.
if [ "$(id -u)" -eq 0 ]; then
    chmod -R u+w "$root/usr"
    root_home=$work/root-home
    mkdir -m 700 "$root_home"
    first_start "$root_home" "root"
    cmp "$work/user-settings" "$home/.config/vantrel/NEO.INI" ||
        fail "root's start changed the user's settings"
fi
echo "PASS: $(basename "$deb")"
