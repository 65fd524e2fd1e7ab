#!/usr/bin/env bash
# The real program under a real window manager (openbox) on a private Xvfb: what each of the
# four windows asks the window manager for (a title bar without buttons, a fixed size, the
# main window in the task bar), and what a close request from the window manager does in
# each (the main window ends the program; the dialogs cancel, writing nothing; the start-up's
# path check, which offers no cancel, ends the program without writing).
#
# usage: window_manager_e2e.sh <vantrel executable>
set -euo pipefail

vantrel=$1
work=$(mktemp -d)
source "$(dirname "$0")/common.sh"

make_program_directory
: >"$roms/mslug.zip"

start_display
start_openbox

# Motif hints: flags, functions, decorations. Functions and decorations count only when their
# flag is set; "all" (bit 0) would mean every one not listed.
check_hints() { # window id, window name, "main", "dialog" (above the main window) or "startup"
    local id=$1 name=$2 kind=$3 motif normal actions state types
    motif=$(xprop -id "$id" _MOTIF_WM_HINTS)
    normal=$(xprop -id "$id" WM_NORMAL_HINTS)
    read -r flags functions decorations < <(echo "${motif#*= }" | tr -d ',' | cut -d' ' -f1-3)
    ((flags & 1)) || fail "$name does not restrict its functions: $motif"
    (((functions & 0x39) == 0)) || fail "$name offers close, minimise or maximise: $motif"
    if ((flags & 2)); then
        (((decorations & 0x71) == 0)) || fail "$name asks for window buttons: $motif"
    fi
    local minimum maximum
    minimum=$(echo "$normal" | sed -n 's/.*minimum size: //p')
    maximum=$(echo "$normal" | sed -n 's/.*maximum size: //p')
    [ -n "$minimum" ] && [ "$minimum" = "$maximum" ] || fail "$name is not of a fixed size: $normal"
    # What openbox made of it.
    actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
    for action in _NET_WM_ACTION_RESIZE _NET_WM_ACTION_MAXIMIZE_HORZ _NET_WM_ACTION_MAXIMIZE_VERT; do
        ! echo "$actions" | grep -qw "$action" || fail "openbox lets $name $action: $actions"
    done
    echo "$actions" | grep -qw _NET_WM_ACTION_CLOSE || fail "openbox cannot close $name: $actions"
    state=$(xprop -id "$id" _NET_WM_STATE)
    types=$(xprop -id "$id" _NET_WM_WINDOW_TYPE)
    if [ "$kind" = main ]; then
        echo "$types" | grep -qw _NET_WM_WINDOW_TYPE_NORMAL || fail "$name is no normal window: $types"
    fi
    if [ "$kind" != dialog ]; then
        # Nothing lies below it to find it by: the task bar lists it.
        ! echo "$state" | grep -qw _NET_WM_STATE_SKIP_TASKBAR || fail "$name is not in the task bar"
    else
        xprop -id "$id" WM_TRANSIENT_FOR | grep -q 'window id' ||
            fail "$name does not stay above its window"
        echo "$state" | grep -qw _NET_WM_STATE_MODAL || fail "$name is not modal: $state"
    fi
}

# The window manager's close: _NET_CLOSE_WINDOW to openbox, which sends WM_DELETE_WINDOW.
close_window() { wmctrl -i -c "$1"; }

cd "$work"
"$program/vantrel" >"$work/vantrel.log" 2>&1 &
app_pid=$!
main=$(window_named 'VANTREL V2.0')
sleep 1
check_hints "$main" 'VANTREL V2.0' main

click_button "$main" 5880 3480 # CHANGE DIRECTORY
setup=$(window_named 'SETTING NEO-GEO')
check_hints "$setup" 'SETTING NEO-GEO' dialog
click_button "$setup" 3480 1440 # FIND DIRECTORY, for the ROM directory
picker=$(window_named 'FIND DIRECTORY')
check_hints "$picker" 'FIND DIRECTORY' dialog
close_window "$picker"
window_gone 'FIND DIRECTORY'
xdotool search --onlyvisible --name '^SETTING NEO-GEO$' >/dev/null ||
    fail "closing the picker closed SETTING NEO-GEO"
close_window "$setup"
window_gone 'SETTING NEO-GEO'
cmp "$program/NEO.INI" "$work/NEO.INI.before" || fail "closing SETTING NEO-GEO changed NEO.INI"

click_button "$main" $((4840 + 1020)) 2160 # PLAYER SETTING
keys=$(window_named 'SETTING KEY')
check_hints "$keys" 'SETTING KEY' dialog
click_button "$keys" 1080 120 # player 1's UP, then a new key for it
sleep 0.3
press q
close_window "$keys"
window_gone 'SETTING KEY'
cmp "$emulator/neoinit.dat" "$work/neoinit.dat.before" || fail "closing SETTING KEY wrote keys"

# Alt+F4 is openbox's own close.
focus "$main"
press alt+F4
program_ends "Alt+F4 on the main window"
cmp "$program/NEO.INI" "$work/NEO.INI.before" || fail "closing the main window changed NEO.INI"
[ ! -e "$work/launch.1" ] || fail "closing a window started the emulator"

# --- A ROM folder gone: the check at start-up, whose dialog has no cancel -------------------
rm -f "$roms/mslug.zip"
rmdir "$roms"
"$program/vantrel" >>"$work/vantrel.log" 2>&1 &
app_pid=$!
warning=$(window_named '!!WARNING!!')
focus "$warning"
press Return
setup=$(window_named 'SETTING NEO-GEO')
check_hints "$setup" 'SETTING NEO-GEO' startup
close_window "$setup"
program_ends "closing SETTING NEO-GEO during the start-up check"
cmp "$program/NEO.INI" "$work/NEO.INI.before" || fail "ending at the start-up check wrote NEO.INI"
echo "PASS"
