# Shell helpers of the tests that drive the real program on a private Xvfb with xdotool.
# The sourcing script defines fail() and $work, a folder of its own, before it sources this;
# start_display exports DISPLAY, and the program's process id is expected in $app_pid and its
# output in "$work/vantrel.log".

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
    # A sanitizer build on a machine busy with the other tests can take a while to show it.
    id=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1) ||
        fail "no window named '$1'; windows: $(xdotool search --name . getwindowname %@ 2>&1 |
            tr '\n' '|'); the program: $(ps -o stat=,etime= -p "${app_pid:-0}" 2>&1); it said: \
$(cat "$work/vantrel.log" 2>/dev/null)"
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
