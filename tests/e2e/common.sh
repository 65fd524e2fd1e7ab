# Sourced by the end-to-end scripts: the clean-up, a private Xvfb and the helpers that drive
# the program on it with xdotool, and a program folder to run it in. The caller sets vantrel
# (the executable) and work (a directory of its own) before sourcing.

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

. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb_session.sh"

# openbox on the display of start_display, ended with the test.
start_openbox() {
    HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
    extra_pids+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
        fail "openbox did not start: $(cat "$work/openbox.log")"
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
    # The helpers, beside it: the metafile drawing and the pads.
    cp "$(dirname "$vantrel")/vantrel-wmf" "$program/vantrel-wmf"
    cp "$(dirname "$vantrel")/vantrel-pad" "$program/vantrel-pad"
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
