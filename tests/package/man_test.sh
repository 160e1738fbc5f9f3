#!/usr/bin/env bash
# The man page renders without a warning and covers every option of --help, the modes, the
# keys and the exit status. Usage: man_test.sh MAN_FILE QUORVIX_EXE VERSION
set -euo pipefail
export LC_ALL=C.UTF-8
page=$1 program=$2 version=$3
fail() { echo "$*"; exit 1; }

warnings=$(groff -ww -z -t -man "$page" 2>&1) || fail "groff failed: $warnings"
[[ -z $warnings ]] || fail "groff warnings: $warnings"
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
text=$(MANWIDTH=80 man -l "$page" 2>"$errors")
[[ ! -s $errors ]] || fail "man -l warnings: $(cat "$errors")"
# A line longer than MANWIDTH means roff could not break it.
while IFS= read -r line; do
  ((${#line} <= 80)) || fail "line wider than 80: $line"
done <<<"$text"

[[ $text == *"quorvix $version"* ]] || fail "the page does not name version $version"
for section in NAME SYNOPSIS DESCRIPTION MODES OPTIONS KEYS FILES "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" <<<"$text" || fail "no section $section"
done
# Every option and --sim key that --help lists.
help=$("$program" --help)
options=$(grep -oE '^  (-[a-z], )?--[a-z-]+' <<<"$help" | grep -oE -- '--[a-z-]+' | sort -u)
keys=$(grep -oE '^      [a-z]+=' <<<"$help" | tr -d ' ' | sort -u)
[[ -n $options && -n $keys ]] || fail "no options or keys found in --help"
for word in $options $keys -h -y; do
  grep -qF -- "$word" <<<"$text" || fail "the page does not mention $word"
done
for mode in 0 1 2 3 4 5 6; do
  grep -qE "^ +$mode +[0-9.]+ s " <<<"$text" || fail "no line for mode $mode"
done
keys_section=$(sed -n '/^KEYS$/,/^FILES$/p' <<<"$text")
for key in Ctrl-C Esc Left Right "quorvix-YYYYMMDD-HHMMSS.png"; do grep -qF "$key" <<<"$keys_section" || fail "no key $key"; done
for key in A F S Q I; do grep -qE "^ +([A-Za-z-]+, )?$key( |$)" <<<"$keys_section" || fail "no key $key"; done
for status in 0 1 2 "128[+]N"; do grep -qE "^ +$status( |$)" <<<"$text" || fail "no exit status $status"; done
grep -qF "the first of 128+N, 1, 2, 0" <<<"$text" || fail "no precedence of the exit status"
echo "man page: $(wc -l <<<"$text") lines at 80 columns, no warnings"
