#!/usr/bin/env bash
# The commands that start a game from outside the window, through the real program on a
# private Xvfb: `vantrel --play SET` starts the game as PLAY does (the same arguments in the
# same folder) and waits for it; its "!!WARNING!!" box and exit status for each refused or
# failed start; SIGTERM ends the game it started and leaves no staging; a real DOSBox run of
# the DOS stand-in; `vantrel --desktop-entry SET` for hostile set names, its Exec line as a
# desktop reads it, and --remove.
#
# usage: play_command_e2e.sh <vantrel executable> <the DOS stand-in NEORAGE.EXE> <application id>
set -euo pipefail

vantrel=$1
dos_program=$2
id=$3
work=$(mktemp -d)
source "$(dirname "$0")/common.sh"
exec_line="python3 $(dirname "$0")/exec_line.py"

make_program_directory
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# "vantrel" on PATH is this program: the desktop entries name it so.
export PATH="$program:$work/bin:$PATH"
mkdir -p "$work/bin"

# The stand-in: records its folder and arguments and when it started, writes a line, then
# runs STANDIN_SECONDS (a child of its own does the waiting) and exits with STANDIN_STATUS.
cat >"$emulator/NeoRage.exe" <<SCRIPT
#!/bin/sh
date +%s%N >"$work/started"
{ pwd; printf '%s\0' "\$@"; } >"$work/record.tmp" && mv "$work/record.tmp" "$work/record"
echo \$\$ >"$work/standin.pid"
echo "stand-in output"
sleep "\${STANDIN_SECONDS:-2}" &
echo \$! >"$work/sleep.pid"
wait \$!
exit "\${STANDIN_STATUS:-0}"
SCRIPT
chmod 755 "$emulator/NeoRage.exe"
printf 'ROM mslug' >"$roms/mslug.zip"
printf 'ROM kof' >"$roms/kof98.zip"
mkdir "$roms/Dir Game"
printf '[MSLUG]\r\nVideoMode=2\r\nVSync=1\r\nScanLines=1\r\nFrameSkip=3\r\nForceJoy=0\r\nSkipAnalyse=1\r\n' \
    >>"$program/NEO.INI"
cp "$program/NEO.INI" "$work/NEO.INI.saved"

start_display

now_ns() { date +%s%N; }
# Runs the program with the arguments given; its status in $status, its output in out and err.
run() {
    status=0
    timeout 120 "$program/vantrel" "$@" >"$work/out" 2>"$work/err" || status=$?
}
# Runs the program, which must show one "!!WARNING!!" box: closes it with Enter, then checks
# the status and that the error output tells what the box told (a part of it, $2).
expect_box() { # status, text, arguments...
    local expected=$1 text=$2
    shift 2
    rm -f "$work/record"
    "$program/vantrel" "$@" >"$work/out" 2>"$work/vantrel.log" &
    app_pid=$!
    local box
    box=$(window_named '!!WARNING!!')
    focus "$box"
    press Return
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" = "$expected" ] || fail "--play $*: status $status, not $expected: $(cat "$work/vantrel.log")"
    grep -qF -- "$text" "$work/vantrel.log" || fail "--play $*: said $(cat "$work/vantrel.log"), not '$text'"
}

# --- PLAY in the window, then --play of the same game in another letter case --------------
"$program/vantrel" >"$work/vantrel.log" 2>&1 &
app_pid=$!
main=$(window_named 'VANTREL V2.0')
focus "$main"
sleep 1
# The list: KOF98, MSLUG; the second game.
press Down
sleep 0.5
pressed=$(now_ns)
press Return
for _ in $(seq 100); do [ -e "$work/record" ] && break; sleep 0.1; done
[ -e "$work/record" ] || fail "PLAY started nothing"
play_to_start=$((($(cat "$work/started") - pressed) / 1000000))
mv "$work/record" "$work/record.window"
for _ in $(seq 100); do kill -0 "$(cat "$work/standin.pid")" 2>/dev/null || break; sleep 0.1; done
click_button "$main" 6840 4800 # EXIT
program_ends EXIT

# Each start is a play: the watcher appends it to the journal of plays when the game ends (a
# journal of its own, which no window that is still ending folds away meanwhile).
began=$(now_ns)
XDG_STATE_HOME=$work/state-play run --play mSlUg
ended=$(now_ns)
[ "$status" = 0 ] || fail "--play mSlUg ended with $status: $(cat "$work/err")"
journal=$work/state-play/vantrel/plays
[ "$(grep -c ' MSLUG ' "$journal")" = 1 ] ||
    fail "--play counted no play: $(cat "$journal" 2>/dev/null)"
cmp "$work/record" "$work/record.window" ||
    fail "--play started $(tr '\0' '|' <"$work/record"), PLAY $(tr '\0' '|' <"$work/record.window")"
grep -qF -- "-modex" "$work/record" || fail "the saved options were not given: $(tr '\0' '|' <"$work/record")"
[ "$(head -n1 "$work/record")" = "${emulator%/}" ] || fail "not started in the emulator's folder"
# It waited for the game, which runs two seconds.
(((ended - began) / 1000000 >= 2000)) || fail "--play ended before the game did"
cli_to_start=$((($(cat "$work/started") - began) / 1000000))
echo "timing: --play to the stand-in's start ${cli_to_start} ms; PLAY (Enter) to its start ${play_to_start} ms"

# --- The DIR source: a folder of the ROM directory --------------------------------------
run --play 'dir game'
[ "$status" = 0 ] || fail "--play 'dir game' ended with $status: $(cat "$work/err")"
[ "$(tr '\0' '\n' <"$work/record" | sed -n 2p)" = "$roms/Dir Game/" ] ||
    fail "the DIR source started $(tr '\0' '|' <"$work/record")"

# --- A game that fails after its start: its own status, no box ----------------------------
STANDIN_SECONDS=6 STANDIN_STATUS=3 run --play MSLUG
[ "$status" = 3 ] || fail "a game that ended with 3 gave $status"

# --- Refused and failed starts: the box, and the status -----------------------------------
expect_box 1 "There is no game NOSUCH in $roms/" --play NOSUCH
[ ! -e "$work/record" ] || fail "a set that is not there started the emulator"
STANDIN_SECONDS=0 STANDIN_STATUS=3 expect_box 1 \
    "The game MSLUG ended as soon as it started: NeoRage.exe exited with status 3." --play mslug
# The box says what the set check finds of the archive, as the window's does.
grep -qF "mslug.zip is not a readable archive" "$work/vantrel.log" ||
    fail "the early end's box says nothing of the set: $(cat "$work/vantrel.log")"
grep -qF "stand-in output" "$work/vantrel.log" || fail "the box did not give the game's last lines"
sed -i 's|^\[Path\]\r$|&\nRunner=dosbox:/nonexistent/dosbox\r|' "$program/NEO.INI"
expect_box 1 "/nonexistent/dosbox" --play mslug
cp "$work/NEO.INI.saved" "$program/NEO.INI"
mkdir "$work/bare"
cp "$program/vantrel" "$work/bare/vantrel"
(program=$work/bare && expect_box 2 "NEO.INI was not found in $work/bare/" --play mslug)
sed -i "s|^Roms=.*|Roms=$work/gone/\r|" "$program/NEO.INI"
expect_box 2 "$work/gone/" --play mslug
cp "$work/NEO.INI.saved" "$program/NEO.INI"

# --- SIGTERM: the game (a DOSBox that waits before it starts, in its staging) ends too -----
cp "$dos_program" "$emulator/NeoRage.exe"
cat >"$work/bin/dosbox" <<SCRIPT
#!/bin/sh
echo \$\$ >"$work/standin.pid"
sleep 60 &
echo \$! >"$work/sleep.pid"
wait \$!
exec /usr/bin/dosbox "\$@"
SCRIPT
chmod 755 "$work/bin/dosbox"
rm -f "$work/sleep.pid"
"$program/vantrel" --play mslug >"$work/vantrel.log" 2>&1 &
app_pid=$!
for _ in $(seq 200); do [ -s "$work/sleep.pid" ] && break; sleep 0.1; done
[ -s "$work/sleep.pid" ] || fail "the DOSBox stand-in did not start: $(cat "$work/vantrel.log")"
ls -d "$XDG_RUNTIME_DIR"/vantrel-dosbox-* >/dev/null 2>&1 || fail "no DOSBox staging while it runs"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 143 ] || fail "SIGTERM ended --play with $status"
# Gone, or a zombie that nobody has reaped yet.
running() { ps -o stat= -p "$1" 2>/dev/null | grep -q '^[^Z]'; }
for pid in "$(cat "$work/standin.pid")" "$(cat "$work/sleep.pid")"; do
    for _ in $(seq 50); do running "$pid" || break; sleep 0.1; done
    ! running "$pid" || fail "process $pid of the game runs on after SIGTERM: $(ps -o stat=,args= -p "$pid")"
done
! ls -d "$XDG_RUNTIME_DIR"/vantrel-* >/dev/null 2>&1 || fail "a staging was left: $(ls "$XDG_RUNTIME_DIR")"

# --- The real DOSBox on the DOS stand-in ------------------------------------------------
rm "$work/bin/dosbox"
began=$(now_ns)
run --play MSLUG
ended=$(now_ns)
[ "$status" = 0 ] || fail "--play through DOSBox ended with $status: $(cat "$work/err")"
record=$(find "$emulator" -maxdepth 1 -iname record.txt)
[ -n "$record" ] || fail "the DOS stand-in left no record"
grep -qF "ROM mslug" "$record" || fail "DOSBox ran the stand-in on something else: $(cat "$record")"
echo "DOSBox: --play MSLUG ran the DOS stand-in and ended 0 after $(((ended - began) / 1000000)) ms"
! ls -d "$XDG_RUNTIME_DIR"/vantrel-* >/dev/null 2>&1 || fail "DOSBox's staging was left"

# --- Desktop entries for hostile set names -----------------------------------------------
names=(
    'Metal "Slug" $HOME %f `id` \x;y'
    "König 'ä' <&>|~*?#()"
    $'tab\there  two'
    $'line\nbreak'
    ' leading blank'
)
for name in "${names[@]}"; do
    printf 'ROM' >"$roms/$name.zip"
done
for name in "${names[@]}"; do
    set=${name^^}
    run --desktop-entry "${name,,}"
    [ "$status" = 0 ] || fail "--desktop-entry '$name' ended with $status: $(cat "$work/err")"
    entry=$(head -c -1 "$work/out")
    [ "$entry" = "$XDG_DATA_HOME/applications/$id.game.$set.desktop" ] ||
        fail "the entry of '$name' is $entry"
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry of '$name'"
    $exec_line "$entry" >"$work/exec" || fail "the Exec line of '$name' breaks the rules"
    printf '%s\0' vantrel --play "$set" >"$work/exec.expected"
    cmp "$work/exec" "$work/exec.expected" ||
        fail "the Exec line of '$name' gives $(tr '\0' '|' <"$work/exec")"
    $exec_line "$entry" Name >"$work/name"
    printf '%s\0' "$set" | cmp - "$work/name" || fail "the entry of '$name' is named $(cat "$work/name")"
    icon=$($exec_line "$entry" Icon | tr -d '\0')
    [ "$(dirname "$icon")" = "$XDG_DATA_HOME/icons" ] || fail "the icon of '$name' is $icon"
    file "$icon" | grep -q 'PNG image data' || fail "the icon of '$name' is no PNG"
    run --desktop-entry "$set" --remove
    [ "$status" = 0 ] || fail "--remove of '$name' ended with $status: $(cat "$work/err")"
    [ ! -e "$entry" ] && [ ! -e "$icon" ] || fail "--remove left the entry of '$name' or its icon"
done

# A known set with a screenshot: its title, year and maker, and the screenshot as its icon.
convert -size 320x224 xc:red "$shots/mslug.bmp"
run --desktop-entry mslug
entry="$XDG_DATA_HOME/applications/$id.game.MSLUG.desktop"
[ "$status" = 0 ] && [ -e "$entry" ] || fail "--desktop-entry mslug: $(cat "$work/err")"
desktop-file-validate "$entry"
grep -qx 'Name=Metal Slug - Super Vehicle-001' "$entry" || fail "the title: $(cat "$entry")"
grep -qx 'Comment=1996, Nazca' "$entry" || fail "the year and maker: $(cat "$entry")"
icon="$XDG_DATA_HOME/icons/$id.game.MSLUG.png"
[ "$(identify -format '%w %h' "$icon")" = "256 256" ] || fail "the icon is $(identify "$icon")"
# The screenshot in the middle, the square's rest transparent.
[ "$(convert "$icon" -format '%[pixel:p{128,128}] %[fx:p{128,4}.a]' info:)" = "srgba(255,0,0,1) 0" ] ||
    fail "the icon is not the screenshot"
run --desktop-entry NOSUCH
[ "$status" = 1 ] || fail "--desktop-entry of a set that is not there gave $status"
run --desktop-entry NOSUCH --remove
[ "$status" = 1 ] || fail "--remove of an entry that is not there gave $status"
run --desktop-entry ../escape --remove
[ "$status" = 1 ] || fail "--remove of a path gave $status"

echo "PASS"
