#!/usr/bin/env bash
# The manual page's OPTIONS agree with what `vantrel --help` prints, option for option and word
# for word, and the page renders without a warning from groff.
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

groff -man -Tutf8 -ww -z "$page" 2>"$work/groff.log" || fail "groff failed: $(cat "$work/groff.log")"
[ ! -s "$work/groff.log" ] || fail "groff warns: $(cat "$work/groff.log")"
echo "PASS: $(wc -l <"$work/help") options agree"
