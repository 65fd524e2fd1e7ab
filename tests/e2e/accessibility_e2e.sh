#!/usr/bin/env bash
# The program as a screen reader meets it: started with Qt's accessibility bridge on a private
# session bus and Xvfb, each of its four windows and a message box is read through the
# accessibility bus (AT-SPI) and its tree printed as a listener hears it. The checks are in
# accessible_tree.py: every control that takes the focus is named, and not by its value;
# hidden controls are not in the tree; the names are those below.
#
# usage: accessibility_e2e.sh <vantrel executable>
set -euo pipefail

# A session bus of our own, which starts the accessibility bus and its registry on demand and
# takes them down with it. The accessibility bus has its socket in the runtime directory (in
# ~/.cache without one), where another run at the same time would take it: each run has a
# runtime directory of its own.
if [ -z "${VANTREL_PRIVATE_BUS:-}" ]; then
    unset AT_SPI_BUS_ADDRESS # the accessibility bus of the user's own session, were it named
    runtime=$(mktemp -d)
    status=0
    XDG_RUNTIME_DIR=$runtime VANTREL_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@" ||
        status=$?
    rm -rf "$runtime"
    exit "$status"
fi

vantrel=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/common.sh"
tree() { /usr/bin/python3 "$here/accessible_tree.py" "$@"; }

make_program_directory
# The first game's options, which its lists show.
printf '[KOF 98]\r\nVideoMode=2\r\nVSync=1\r\nScanLines=1\r\nFrameSkip=3\r\n' >>"$program/NEO.INI"
: >"$roms/kof 98.zip"
: >"$roms/mslug.zip"
mkdir "$roms/garou"
convert -size 32x32 xc:steelblue "BMP3:$shots/KOF 98.bmp"

start_display
cd "$work"
# The bridge is on whether or not a screen reader has said it runs.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program/vantrel" >"$work/vantrel.log" 2>&1 &
app_pid=$!
main=$(window_named 'VANTREL V2.0')
focus "$main"

# --- The main window: the option lists by their captions, the game list by what it is; the
# invisible frame, its archive list and the directory list of the other source not there. ---
main_buttons=(
    "push button|EXIT" "radio button|USING DIR ROM" "radio button|USING ZIP ROMS"
    "push button|PLAYER SETTING" "push button|SAVE PARAMETER FOR SELECTED GAME"
    "push button|SAVE PARAMETER FOR ALL GAME" "push button|PLAY GAME"
    "push button|SELECT IMAGE" "push button|CHANGE DIRECTORY"
    "check box|Skip Analyse" "check box|Force Joy" "check box|VSync")
kof_options=("combo box|VIDEO MODE|Mode X" "combo box|SCANLINES|Normal" "combo box|FRAME SKIP|Three")
tree window 'VANTREL V2.0' "${main_buttons[@]}" "${kof_options[@]}" "list|GAME LIST"

# The other source's list takes the game list's place, and gives it back.
click_button "$main" 5640 4800 # USING DIR ROM
tree window 'VANTREL V2.0' "${main_buttons[@]/#push button|SAVE PARAMETER FOR ALL GAME/}" \
    "combo box|VIDEO MODE" "combo box|SCANLINES" "combo box|FRAME SKIP" "list|GAME DIRECTORIES"
click_button "$main" 4920 4800 # USING ZIP ROMS
tree window 'VANTREL V2.0' "${main_buttons[@]}" "${kof_options[@]}" "list|GAME LIST"

# --- SETTING NEO-GEO: the three browse buttons told apart by the caption above each ---------
click_button "$main" 5880 3480 # CHANGE DIRECTORY
setup=$(window_named 'SETTING NEO-GEO')
tree window 'SETTING NEO-GEO' \
    "push button|FIND DIRECTORY|DIRECTORY NEORAGE" \
    "push button|FIND DIRECTORY|DIRECTORY ZIP ROMS" \
    "push button|FIND DIRECTORY|DIRECTORY SCREEN SHOT" \
    "push button|ACCEPT MODIFY" "push button|CANCEL MODIFY"

# --- The picker: its drive, directory and file lists -------------------------------------
click_button "$setup" 3480 1440 # FIND DIRECTORY, for the ROM directory
picker=$(window_named 'FIND DIRECTORY')
tree window 'FIND DIRECTORY' "combo box|DRIVE" "list|DIRECTORIES" "list|FILES" \
    "push button|ACCEPT" "push button|CANCEL"
click_button "$picker" 3720 3120 # cancel
window_gone 'FIND DIRECTORY'
click_button "$setup" 3480 3120 # cancel
window_gone 'SETTING NEO-GEO'

# --- A message box reads its text: the screenshot picker's tick with no file chosen ---------
click_button "$main" 6840 3480 # SELECT IMAGE
shots_picker=$(window_named 'FIND SCREENSHOT')
tree window 'FIND SCREENSHOT' "list|FILES" "push button|ACCEPT" "push button|CANCEL"
click_button "$shots_picker" 120 3120 # the tick
tree message '!!WARNING!!' 'Select screenshot from the list'
focus "$(window_named '!!WARNING!!')"
press Return
window_gone '!!WARNING!!'
click_button "$shots_picker" 3720 3120 # cancel
window_gone 'FIND SCREENSHOT'

# --- SETTING KEY: each key button by its control and its key, the capture frame announced ---
click_button "$main" $((4840 + 1020)) 2160 # PLAYER SETTING
keys=$(window_named 'SETTING KEY')
key_buttons() { # the eight names, then OptionControl's
    local names=(UP DOWN LEFT RIGHT "FIRE 1" "FIRE 2" "FIRE 3" "FIRE 4")
    local index=0
    for key in "$@"; do
        if [ "$index" -lt 8 ]; then
            echo "check box|${names[$index]}: $key"
        else
            echo "check box|KEYBOARD OR PAD: $key"
        fi
        index=$((index + 1))
    done
}
others=("radio button|PLAYER 1" "radio button|PLAYER 2" "push button|ACCEPT MODIFY"
    "push button|CANCEL MODIFY")
mapfile -t player1 < <(key_buttons A S D F G H J K)
tree window 'SETTING KEY' "${player1[@]}" "push button|KEYBOARD OR PAD: KEY" "${others[@]}"

# The first key button, at 1080,120 twips, 1060 by 360.
tree focus 'Press Any Key' -- \
    xdotool mousemove --window "$keys" "$(px 1610)" "$(px 300)" click 1
# While it captures, the frame hides the keys it covers, and they are not heard either.
# The player buttons and the last row of keys are dimmed, and take no focus.
capturing=("push button|KEYBOARD OR PAD: KEY" "text|Press Any Key" "push button|ACCEPT MODIFY"
    "push button|CANCEL MODIFY")
tree window 'SETTING KEY' "${capturing[@]}"
press Up # the key file knows the arrow Up by the code of the key pad's 8
mapfile -t bound < <(key_buttons "Num 8" S D F G H J K)
tree window 'SETTING KEY' "${bound[@]}" "push button|KEYBOARD OR PAD: KEY" "${others[@]}"

click_button "$keys" 3840 2160 # cancel
window_gone 'SETTING KEY'

click_button "$main" 6840 4800 # EXIT
program_ends "the exit button"
echo "PASS"
