#!/usr/bin/env bash
# The manual page's OPTIONS agree with what `vantrel --help` prints, option for option and word
# for word; the page holds no control character (a "\f" typed where an escape was meant),
# renders without a warning from groff, and its paragraph on the virtual pad reads as written,
# in its fonts.
#
# usage: man_page_test.sh <program> <manual page source>
set -euo pipefail
program=$1
page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# "  -h, --help     Displays this help and exits." as "-h, --help|Displays this help and exits."
"$program" --help >"$work/help.txt" || fail "--help failed"
sed -n '/^Options:$/,$ { s/^  \(-[^ ].*[^ ]\)  \+\(.*\)$/\1|\2/p }' "$work/help.txt" >"$work/help"
[ -s "$work/help" ] || fail "found no options in --help: $(cat "$work/help.txt")"

# ".TP" ".BR \-h ", " \-\-help" "Displays this help and exits." in the section OPTIONS.
awk '
    /^\.SH / { in_options = ($2 == "OPTIONS") ; next }
    !in_options { next }
    /^\.TP/ { if (name != "") print name "|" text; name = ""; text = ""; tagged = 1; next }
    /^\.(PP|SH)/ { if (name != "") print name "|" text; name = ""; text = ""; tagged = 0; next }
    tagged && name == "" {
        name = $0
        sub(/^\.BR? /, "", name)
        gsub(/\\-/, "-", name)
        gsub(/ ", " /, ", ", name)
        next
    }
    name != "" { line = $0; gsub(/\\-/, "-", line); text = text == "" ? line : text " " line }
    END { if (name != "") print name "|" text }
' "$page" >"$work/page"
[ -s "$work/page" ] || fail "found no options in $page"
diff -u "$work/help" "$work/page" >&2 || fail "the manual page's options differ from --help (- help, + page)"

! LC_ALL=C grep -naP '[\x00-\x08\x0b-\x1f\x7f]' "$page" | cat -A | grep . >&2 ||
    fail "the page holds control characters (above, as cat -A shows them)"

groff -man -Tutf8 -ww -z "$page" 2>"$work/groff.log" || fail "groff failed: $(cat "$work/groff.log")"
[ ! -s "$work/groff.log" ] || fail "groff warns: $(cat "$work/groff.log")"

# The paragraph under VANTREL_VIRTUAL_PAD on one line, bold and italic (grotty's overstrikes)
# marked: a long line and no hyphenation, so that no break depends on the page's width.
export LC_ALL=C.UTF-8
groff -man -Tutf8 -P-c -rLL=300n -rHY=0 "$page" |
    sed -E 's/(.)\x08\1/<b>\1<\/b>/g; s/_\x08(.)/<i>\1<\/i>/g; s/<\/b><b>//g; s/<\/i><i>//g' |
    awk '/^ *<b>VANTREL_VIRTUAL_PAD<\/b>$/ { on = 1; next }
         on && /^ *$/ { exit }
         on { sub(/^ +/, ""); printf "%s%s", sep, $0; sep = " " }
         END { print "" }' | tr -s ' ' >"$work/pad"
echo "For trying the pads without one: the path of a named pipe (<b>mkfifo</b>(1)) of the user's" \
    "own. A virtual pad is plugged in and driven by the lines written to it: <b>attach</b>," \
    "<b>detach</b>, <b>press</b> <i>button</i>, <b>release</b> <i>button</i>, <b>axis</b>" \
    "<i>axis</i> <i>value</i>, with SDL's names of buttons and axes (<b>a</b>, <b>b</b>," \
    "<b>start</b>, <b>dpdown</b>, <b>leftshoulder</b>, <b>lefty</b>, ...). Whoever may write" \
    "to the pipe can do no more than a pad can." | diff -u - "$work/pad" >&2 ||
    fail "the paragraph on the virtual pad renders otherwise (- meant, + rendered)"
echo "PASS: $(wc -l <"$work/help") options agree"
