# Sourced by the end-to-end scripts: a private Xvfb and the helpers that drive the program on
# it with xdotool. The caller sets vantrel (the executable) and work (a directory of its own)
# before sourcing; start_display exports DISPLAY.

xvfb_pid=
app_pid=
extra_pids=()
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    for pid in "${extra_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

start_display() {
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
}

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
program_ends() { # waits for the program to end; fails unless it ends with status 0
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$1 did not end the program"
    wait "$app_pid" || fail "the program ended with status $?: $(cat "$work/vantrel.log")"
    app_pid=
}

# The program folder with a NEO.INI naming the emulator, ROM and screenshot folders; an
# emulator that records how it was started; a key file.
make_program_directory() {
    program=$work/Vantrel
    emulator=$work/NeoRage
    roms=$work/roms
    shots=$work/screenshots
    mkdir -p "$program" "$emulator" "$roms" "$shots"
    cp "$vantrel" "$program/vantrel"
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
}
