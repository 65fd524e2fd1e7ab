#!/usr/bin/env bash
# The real program driven by a pad: SDL's virtual game controller, attached in the program's
# pad helper through VANTREL_VIRTUAL_PAD, under openbox on a private Xvfb. One fresh start
# of the program for each row of the table below; a row is a list of steps and ends with
# its checks. What the emulator was started with is recorded by the stand-in of common.sh.
#
# usage: pad_e2e.sh <vantrel executable>
set -euo pipefail

vantrel=$1
work=$(mktemp -d)
source "$(dirname "$0")/../e2e/common.sh"

make_program_directory
for n in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20; do
    : >"$roms/game$n.zip"
done
# The DIR source opens on the directory start-up left current, the screenshots': one folder
# per game there.
mkdir -p "$shots/AOF" "$shots/BSTARS" "$shots/MSLUG" "$shots/NAM1975"
cp "$program/NEO.INI" "$work/NEO.INI.plain"

start_display
start_openbox

fifo=$work/pad
mkfifo "$fifo"
export VANTREL_VIRTUAL_PAD=$fifo

# Lines to the virtual pad; the helper reads them once it runs (the write waits for it).
pad() {
    timeout 30 bash -c 'printf "%s\n" "${@:1}" >"$0"' "$fifo" "$@" ||
        fail "the pad helper did not read its pipe: $(cat "$work/vantrel.log")"
    sleep 0.3
}
tap() { pad "press $1" "release $1"; }
helper_runs() { pgrep -P "$app_pid" -x vantrel-pad >/dev/null; }

launches() { ls "$work" | grep -c '^launch\.[0-9]*$' || true; }
expect_launches() { # count, and what the last one started (a pattern), waiting for them
    for _ in $(seq 100); do
        (($(launches) >= $1)) && break
        sleep 0.1
    done
    sleep 1 # a second start, if one were coming
    local got
    got=$(launches)
    ((got == $1)) || fail "$row: $got starts of the emulator, not $1"
    if [ -n "${2:-}" ]; then
        tr '\0' '\n' <"$work/launch.$1" | grep -q -- "$2" ||
            fail "$row: the emulator got $(tr '\0' ' ' <"$work/launch.$1"), not $2"
    fi
}
started_game() { tr '\0' '\n' <"$work/launch.1" | sed -n 's/.*game\([0-9]*\)\.zip$/\1/p'; }

start_program() {
    rm -f "$work"/launch.*
    cp "$emulator/neoinit.dat" "$work/neoinit.dat.row"
    (cd "$work" && exec "$program/vantrel") >"$work/vantrel.log" 2>&1 &
    app_pid=$!
    main=$(window_named 'VANTREL V2.0')
    sleep 1
}
stop_program() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    cp "$work/NEO.INI.plain" "$program/NEO.INI"
    cp "$work/neoinit.dat.before" "$emulator/neoinit.dat"
    chmod 755 "$emulator/NeoRage.exe"
}

row_dpad_down() {
    pad attach
    tap dpdown
    tap dpdown
    tap a
    expect_launches 1 game03.zip
}
row_held_direction_repeats() {
    pad attach "press dpdown"
    sleep 1
    pad "release dpdown"
    tap a
    expect_launches 1
    # Once, then after 400 ms every 120 ms: some six steps in a second.
    local game
    game=$(started_game)
    ((10#$game >= 4 && 10#$game <= 10)) || fail "$row: held a second, the selection reached game $game"
}
row_a_starts_once() {
    pad attach
    tap a
    expect_launches 1 game01.zip
}
row_start_starts_once() {
    pad attach
    tap start
    expect_launches 1 game01.zip
}
row_stick_moves_and_shoulder_pages() {
    pad attach "axis lefty 32767"
    pad "axis lefty 0"
    tap rightshoulder
    tap leftshoulder
    tap a
    expect_launches 1 game02.zip
}
row_b_cancels_setting_key() {
    pad attach
    click_button "$main" $((4840 + 1020)) 2160 # PLAYER SETTING
    keys=$(window_named 'SETTING KEY')
    click_button "$keys" 1080 120 # player 1's UP, and a new key for it
    sleep 0.3
    press q
    tap b
    window_gone 'SETTING KEY'
    cmp "$emulator/neoinit.dat" "$work/neoinit.dat.before" || fail "$row: B wrote the keys"
    expect_launches 0
}
row_b_cancels_the_picker() {
    pad attach
    click_button "$main" 6840 3480 # SELECT IMAGE
    window_named 'FIND SCREENSHOT' >/dev/null
    tap b
    window_gone 'FIND SCREENSHOT'
    expect_launches 0
}
row_a_presses_ok_of_a_message_box() {
    chmod 644 "$emulator/NeoRage.exe" # the start fails, and says so
    pad attach
    tap a
    window_named '!!WARNING!!' >/dev/null
    tap a
    window_gone '!!WARNING!!'
    xdotool search --onlyvisible --name '^VANTREL V2.0$' >/dev/null || fail "$row: the main window went"
}
row_nothing_during_a_key_capture() {
    pad attach
    click_button "$main" $((4840 + 1020)) 2160 # PLAYER SETTING
    keys=$(window_named 'SETTING KEY')
    click_button "$keys" 1080 120 # player 1's UP: "Press Any Key"
    sleep 0.3
    tap b
    tap a
    tap dpdown
    sleep 0.5
    xdotool search --onlyvisible --name '^SETTING KEY$' >/dev/null || fail "$row: the pad closed SETTING KEY"
    press q                         # the capture takes the key
    click_button "$keys" 0 2160     # OK
    window_gone 'SETTING KEY'
    [ "$(head -c1 "$emulator/neoinit.dat" | od -An -tx1 | tr -d ' ')" = 10 ] ||
        fail "$row: UP is not bound to Q: $(od -An -tx1 -N18 "$emulator/neoinit.dat")"
    expect_launches 0
}
row_nothing_when_another_window_is_active() {
    pad attach
    xmessage -name other 'another program' &
    extra_pids+=($!)
    other=$(window_named 'other')
    xdotool windowactivate --sync "$other" 2>/dev/null || focus "$other"
    sleep 0.5
    tap a
    tap start
    expect_launches 0
    xdotool windowactivate --sync "$main" 2>/dev/null || focus "$main"
    sleep 0.5
    tap a
    expect_launches 1 game01.zip
    kill "${extra_pids[-1]}" 2>/dev/null || true
}
row_start_up_check_offers_no_cancel() {
    stop_program
    mv "$roms" "$roms.away"
    (cd "$work" && exec "$program/vantrel") >"$work/vantrel.log" 2>&1 &
    app_pid=$!
    # The pads start with the first window painted, here the warning before the check.
    warning=$(window_named '!!WARNING!!')
    focus "$warning"
    pad attach
    tap a
    window_gone '!!WARNING!!'
    setup=$(window_named 'SETTING NEO-GEO')
    focus "$setup"
    tap b
    sleep 1
    xdotool search --onlyvisible --name '^SETTING NEO-GEO$' >/dev/null ||
        fail "$row: B closed the check, which has no cancel"
    kill -0 "$app_pid" || fail "$row: the program ended"
    mv "$roms.away" "$roms"
}
row_pad_attached_after_start_up() {
    for _ in $(seq 100); do
        helper_runs && break
        sleep 0.1
    done
    helper_runs || fail "$row: no pad helper running"
    sleep 2
    pad attach
    tap dpdown
    tap a
    expect_launches 1 game02.zip
}
row_pad_pulled_out_and_in_again() {
    pad attach
    tap dpdown
    pad detach
    pad attach
    tap dpdown
    tap a
    expect_launches 1 game03.zip
}
row_gamepad_0_turns_it_off() {
    stop_program
    printf 'Gamepad=0\r\n' >>"$program/NEO.INI"
    start_program
    sleep 2
    ! helper_runs || fail "$row: the pad helper runs with Gamepad=0"
    ! timeout 2 bash -c 'printf "attach\npress a\nrelease a\n" >"$0"' "$fifo" ||
        fail "$row: something read the pad's pipe"
    expect_launches 0
}
row_held_direction_in_the_dir_source_starts_nothing() {
    click_button "$main" 5640 4800 # USING DIR ROM
    sleep 0.5
    pad attach "press dpdown"
    sleep 1.2
    pad "release dpdown"
    tap dpup
    expect_launches 0
    # The pad still works there: A starts the open folder's game, as any key does.
    tap a
    expect_launches 1 "$shots/"
}

rows=(
    "D-pad down moves the selection:row_dpad_down"
    "a held direction repeats:row_held_direction_repeats"
    "A starts the emulator once:row_a_starts_once"
    "Start starts it once:row_start_starts_once"
    "the stick moves, the shoulders page:row_stick_moves_and_shoulder_pages"
    "B cancels SETTING KEY:row_b_cancels_setting_key"
    "B cancels the picker:row_b_cancels_the_picker"
    "A presses OK of a message box:row_a_presses_ok_of_a_message_box"
    "nothing during a key capture:row_nothing_during_a_key_capture"
    "nothing while another window is active:row_nothing_when_another_window_is_active"
    "A presses OK of the start-up warning, B does nothing in the check:row_start_up_check_offers_no_cancel"
    "a pad attached after start-up works:row_pad_attached_after_start_up"
    "a pad pulled out and plugged in again:row_pad_pulled_out_and_in_again"
    "Gamepad=0 turns the pads off:row_gamepad_0_turns_it_off"
    "a held direction in the DIR source starts nothing:row_held_direction_in_the_dir_source_starts_nothing"
)
only=${PAD_ROW:-}
for entry in "${rows[@]}"; do
    row=${entry%%:*}
    [ -n "$only" ] && [[ $row != *"$only"* ]] && continue
    start_program
    "${entry##*:}"
    stop_program
    echo "ok: $row"
done
echo "PASS"
