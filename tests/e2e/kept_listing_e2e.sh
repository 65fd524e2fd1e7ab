#!/usr/bin/env bash
# The real program, started with something hostile at its kept listing's path
# ($XDG_CACHE_HOME/vantrel/game-list), each time with a valid checksum where it is a listing:
# a FIFO, a link to /dev/zero, a link out of the cache folder, a sparse file of 3 GB, and
# listings naming "..", ".", a name with "/", the games in reverse order, a game twice. Each
# must read as no listing: Enter starts the emulator on the folder's real first game, and
# the exit button ends the process.
#
# usage: kept_listing_e2e.sh <vantrel executable> <write_kept_listing executable>
set -euo pipefail

vantrel=$1
write_kept=$2
work=$(mktemp -d)
source "$(dirname "$0")/common.sh"

make_program_directory
for game in alpha beta gamma; do : >"$roms/$game.zip"; done
export XDG_CACHE_HOME=$work/cache
kept=$XDG_CACHE_HOME/vantrel/game-list
start_display

# The listing as the program keeps it, of the names given, in their order.
keep() { "$write_kept" "$1" "$roms/" '*.zip' "${@:2}" || fail "no kept listing written"; }

prepare() { # case name
    rm -rf "$XDG_CACHE_HOME" "$work/elsewhere"
    mkdir -p "$XDG_CACHE_HOME/vantrel" "$work/elsewhere"
    case $1 in
    fifo) mkfifo "$kept" ;;
    dev_zero) ln -s /dev/zero "$kept" ;;
    link_out) # a listing that would pass, kept in another folder
        keep "$work/elsewhere/game-list" alpha.zip beta.zip gamma.zip
        cp "$work/elsewhere/game-list" "$work/elsewhere.before"
        ln -s "$work/elsewhere/game-list" "$kept" ;;
    sparse_3gb)
        keep "$kept" alpha.zip beta.zip gamma.zip
        truncate -s 3G "$kept" ;;
    dot_dot) keep "$kept" .. alpha.zip beta.zip gamma.zip ;;
    dot) keep "$kept" . alpha.zip beta.zip gamma.zip ;;
    slash) keep "$kept" alpha.zip beta.zip x/gamma.zip ;;
    reverse) keep "$kept" gamma.zip beta.zip alpha.zip ;;
    duplicates) keep "$kept" alpha.zip alpha.zip beta.zip gamma.zip ;;
    *) fail "no case $1" ;;
    esac
}

cd "$work"
for case in fifo dev_zero link_out sparse_3gb dot_dot dot slash reverse duplicates; do
    prepare "$case"
    rm -f "$work"/launch.*
    "$program/vantrel" >"$work/vantrel.log" 2>&1 &
    app_pid=$!
    main=$(window_named 'VANTREL V2.0')
    focus "$main"
    sleep 1 # the game list loads
    press Return
    for _ in $(seq 100); do
        [ -e "$work/launch.1" ] && break
        sleep 0.1
    done
    [ -e "$work/launch.1" ] || fail "$case: Enter started no game"
    first=$(tr '\0' '\n' <"$work/launch.1")
    [ "$first" = "$roms/alpha.zip" ] || fail "$case: Enter started $first"
    click_button "$main" 6840 4800 # EXIT
    program_ends "$case: the exit button"
    if [ "$case" = link_out ]; then
        cmp "$work/elsewhere/game-list" "$work/elsewhere.before" ||
            fail "$case: the file the link points at was written"
    fi
    echo "$case: the folder's own list, and EXIT ended the program"
done
echo "PASS"
