#!/usr/bin/env bash
# Drives the real program on a private Xvfb as a user would: Enter on the first game, options
# chosen with the keyboard, PLAY GAME, SAVE PARAMETER FOR SELECTED GAME, a visit to each of
# the other three windows, and the exit button. Checks the arguments the emulator received and
# the bytes of NEO.INI. With VANTREL_E2E_SCREENSHOTS=1 it also saves a picture of each window
# (and of the main window at a scale factor of 2) in the docs directory.
#
# usage: vantrel_e2e.sh <vantrel executable> <docs directory>
set -euo pipefail

vantrel=$1
docs=$2
screenshots=${VANTREL_E2E_SCREENSHOTS:-0}

# The README's pictures show the directories, so they get plain names there when free.
if [ "$screenshots" = 1 ] && mkdir /tmp/NeoGeo 2>/dev/null; then
    work=/tmp/NeoGeo
else
    work=$(mktemp -d)
fi
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# --- The program directory, the emulator, the games and a screenshot ---------------------
program=$work/Vantrel
emulator=$work/NeoRage
roms=$work/roms
shots=$work/screenshots
mkdir -p "$program" "$emulator" "$roms" "$shots"
cp "$vantrel" "$program/vantrel"
cp "$(dirname "$vantrel")/vantrel-wmf" "$program/vantrel-wmf" # the metafile helper, beside it
printf '[Path]\r\nNeoGeo=%s/\r\nRoms=%s/\r\nBmp=%s/\r\n' "$emulator" "$roms" "$shots" \
    >"$program/NEO.INI"
cp "$program/NEO.INI" "$work/NEO.INI.before"

# Each start writes its arguments, NUL-separated, to launch.1, launch.2, ... in start order.
cat >"$emulator/NeoRage.exe" <<SCRIPT
#!/bin/sh
n=1
while [ -e "$work/launch.\$n" ]; do n=\$((n + 1)); done
printf '%s\0' "\$@" >"$work/launch.tmp.\$\$" && mv "$work/launch.tmp.\$\$" "$work/launch.\$n"
SCRIPT
chmod 755 "$emulator/NeoRage.exe"
# The key dialog needs a key file: each player's eight scan codes (player 1 on A S D F and
# G H J K, player 2 on the arrows and Ctrl Alt Space Enter), their control kinds (keyboard,
# pad), then bytes of the emulator's own.
printf '\x1e\x1f\x20\x21\x22\x23\x24\x25\x48\x50\x4b\x4d\x1d\x38\x39\x1c\x00\x01' \
    >"$emulator/neoinit.dat"
printf 'emulator-owned' >>"$emulator/neoinit.dat"
cp "$emulator/neoinit.dat" "$work/neoinit.dat.before"
: >"$roms/kof 98.zip"
: >"$roms/mslug.zip"
convert -size 320x224 -seed 7 plasma:steelblue-black \
    -fill white -stroke black -strokewidth 2 -pointsize 28 -gravity center \
    -annotate 0 'KOF 98' "BMP3:$shots/KOF 98.bmp"

# --- A display of our own -----------------------------------------------------------------
# -displayfd lets the server pick a display number nobody uses and tell us which.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -noreset -nolisten tcp \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR

window_named() { # prints the id of the visible window whose name is exactly $1, waiting
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1) ||
        fail "no window named '$1'"
    echo "$id"
}
window_gone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the window '$1' stayed open"
}
# Twips to pixels at 96 DPI, times the scale factor; clicks the centre of a 615-twip button.
px() { echo $(($1 * 96 * ${scale:-1} / 1440)); }
click_button() { # window id, left and top of the button in twips (frames added in)
    xdotool mousemove --window "$1" "$(px $(($2 + 307)))" "$(px $(($3 + 307)))" click 1
}
focus() {
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    sleep 0.3
}
press() { # key names or numeric key codes, one at a time
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.1
    done
}
snapshot() { # window id, file name under docs
    if [ "$screenshots" = 1 ]; then
        sleep 0.5
        import -window "$1" "$docs/$2"
        echo "saved $docs/$2"
    fi
}
wait_for_launch() {
    for _ in $(seq 100); do
        [ -e "$work/launch.$1" ] && return 0
        sleep 0.1
    done
    fail "the emulator was not started a ${1}. time"
}
arguments_of() { tr '\0' '\n' <"$work/launch.$1"; }

cd "$work"
"$program/vantrel" >"$work/vantrel.log" 2>&1 &
app_pid=$!
main=$(window_named 'VANTREL V2.0')
focus "$main"
sleep 1 # the game list and the first screenshot load
snapshot "$main" main-window.png

# --- Enter on the first game --------------------------------------------------------------
press Return
wait_for_launch 1
expected_first="$roms/kof 98.zip"
[ "$(arguments_of 1)" = "$expected_first" ] ||
    fail "first launch got: $(arguments_of 1 | tr '\n' '|')"

# --- Options with the keyboard: the game list is first in the tab order, then the hidden
# directory list, the video mode, VSync, the scanlines and the frame skip. ----------------
press Tab Tab Down Down      # video mode: Mode X
press Tab space              # VSync ticked
press Tab Down               # scanlines: Normal
press Tab Down Down Down     # frame skip: Three
click_button "$main" 4920 3480 # PLAY GAME
wait_for_launch 2
expected_second=$(printf '%s\n' "$roms/kof 98.zip" -modex -f3 -s -v)
[ "$(arguments_of 2)" = "$expected_second" ] ||
    fail "second launch got: $(arguments_of 2 | tr '\n' '|')"

click_button "$main" $((4840 + 1920)) 2160 # SAVE PARAMETER FOR SELECTED GAME
sleep 0.5
expected_ini=$work/NEO.INI.expected
{
    cat "$work/NEO.INI.before"
    printf '[KOF 98]\r\nVideoMode=2\r\nVSync=1\r\nScanLines=1\r\nFrameSkip=3\r\n'
    printf 'ForceJoy=0\r\nSkipAnalyse=0\r\n'
} >"$expected_ini"
cmp "$program/NEO.INI" "$expected_ini" ||
    fail "NEO.INI holds: $(od -c "$program/NEO.INI" | tail -n 8)"

# --- The other three windows --------------------------------------------------------------
click_button "$main" 5880 3480 # CHANGE DIRECTORY
setup=$(window_named 'SETTING NEO-GEO')
snapshot "$setup" setting-neo-geo.png
click_button "$setup" 3480 1440 # FIND DIRECTORY, for the ROM directory
picker=$(window_named 'FIND DIRECTORY')
snapshot "$picker" find-directory.png
click_button "$picker" 3720 3120 # cancel
window_gone 'FIND DIRECTORY'
click_button "$setup" 3480 3120 # cancel
window_gone 'SETTING NEO-GEO'

click_button "$main" $((4840 + 1020)) 2160 # PLAYER SETTING
keys=$(window_named 'SETTING KEY')
snapshot "$keys" setting-key.png
click_button "$keys" 3840 2160 # cancel
window_gone 'SETTING KEY'

cmp "$program/NEO.INI" "$expected_ini" || fail "a cancelled dialog changed NEO.INI"
cmp "$emulator/neoinit.dat" "$work/neoinit.dat.before" || fail "a cancelled dialog changed the key file"
[ ! -e "$work/launch.3" ] || fail "a dialog started the emulator"

# --- Exit -------------------------------------------------------------------------------
click_button "$main" 6840 4800
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the exit button did not end the program"
wait "$app_pid" || fail "the program ended with status $?: $(cat "$work/vantrel.log")"
app_pid=

# --- The main window at a scale factor of 2, for the README only ----------------------------
if [ "$screenshots" = 1 ]; then
    QT_SCALE_FACTOR=2 "$program/vantrel" >>"$work/vantrel.log" 2>&1 &
    app_pid=$!
    main=$(window_named 'VANTREL V2.0')
    sleep 1
    snapshot "$main" main-window-2x.png
    scale=2 click_button "$main" 6840 4800
    wait "$app_pid" || true
    app_pid=
fi
echo "PASS"
