#!/usr/bin/env bash
# Runs tools/ensure-packages as a user who is not root, on a package list of its own: one
# package that every Debian has and one that no Debian has. The script must name only the
# missing one and the root command that installs it, try no install itself and fail; with
# nothing missing it must pass without a word.
#
# usage: ensure_packages_test.sh <source directory>
set -euo pipefail
source=$1
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to become another user"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/tools"
cp "$source/tools/ensure-packages" "$work/tools/"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
as_user() { runuser -u nobody -- "$@"; }

missing=vantrel-absent-package
printf '# a comment\nbash\n%s  # trailing comment\n' "$missing" >"$work/packages.txt"
status=0
as_user "$work/tools/ensure-packages" >"$work/out" 2>&1 || status=$?
output=$(cat "$work/out")
[ "$status" -ne 0 ] || fail "a missing package passed: $output"
grep -qxF "    apt-get install --no-install-recommends $missing" "$work/out" ||
    fail "no root command for the missing package: $output"
grep -q "missing: $missing\$" "$work/out" || fail "the missing package is not named: $output"
grep -qw bash "$work/out" && fail "an installed package is named: $output"
grep -q sudo "$work/out" && fail "sudo was tried: $output"

printf 'bash\n' >"$work/packages.txt"
output=$(as_user "$work/tools/ensure-packages" 2>&1) || fail "nothing missing failed: $output"
[ -z "$output" ] || fail "nothing missing printed: $output"
echo "PASS"
