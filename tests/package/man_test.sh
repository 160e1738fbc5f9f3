#!/usr/bin/env bash
# The man page renders without a warning and covers every option of --help, the modes with the
# picture sizes the program makes, the report's lines and verdicts, the terse errors, the keys
# and the exit status.
# Usage: man_test.sh MAN_FILE QUORVIX_EXE VERSION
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
for section in NAME SYNOPSIS DESCRIPTION MODES OPTIONS REPORT DIAGNOSTICS KEYS FILES "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" <<<"$text" || fail "no section $section"
done
# Every option and --sim key that --help lists.
help=$("$program" --help)
options=$(grep -oE '^  (-[a-z], )?--[a-z-]+' <<<"$help" | grep -oE -- '--[a-z-]+' | sort -u)
keys=$(grep -oE '^      [a-z]+=' <<<"$help" | tr -d ' ' | sort -u)
[[ -n $options && -n $keys ]] || fail "no options or keys found in --help"
for word in $options $keys -h -q -y; do
  grep -qF -- "$word" <<<"$text" || fail "the page does not mention $word"
done
# Each mode's line gives the size of the picture the program makes: that of a snapshot taken
# after one buffer of the virtual grabber (the mode's empty picture when no video arrived).
shots=$(mktemp -d)
trap 'rm -f "$errors"; rm -rf "$shots"' EXIT
for mode in 0 1 2 3 4 5 6; do
  line=$(grep -E "^ +$mode +[0-9.]+ s " <<<"$text") || fail "no line for mode $mode"
  [[ $line =~ \ ([0-9]+)\ x\ ([0-9]+) ]] || fail "no picture size for mode $mode: $line"
  shot=$shots/mode$mode.png
  "$program" "$mode" --sim --unpaced --headless --duration=0.0625 "--snapshot=$shot" >/dev/null 2>&1 ||
    fail "mode $mode: the snapshot run failed"
  # The PNG's IHDR: width and height, 32-bit big-endian, at bytes 16 and 20.
  read -r width height < <(od -An -tu1 -j16 -N8 "$shot" |
    awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8}')
  [[ "${BASH_REMATCH[1]} x ${BASH_REMATCH[2]}" == "$width x $height" ]] ||
    fail "mode $mode: the page gives ${BASH_REMATCH[1]} x ${BASH_REMATCH[2]}, the program makes $width x $height"
done
keys_section=$(sed -n '/^KEYS$/,/^FILES$/p' <<<"$text")
for key in Ctrl-C Esc Left Right "quorvix-YYYYMMDD-HHMMSS.png"; do grep -qF "$key" <<<"$keys_section" || fail "no key $key"; done
for key in A F S Q I 2 4 6 Space; do grep -qE "^ +([0-9A-Za-z-]+, )?$key( |$)" <<<"$keys_section" || fail "no key $key"; done
for status in 0 1 2 "128[+]N"; do grep -qE "^ +$status( |$)" <<<"$text" || fail "no exit status $status"; done
grep -qF "the first of 128+N, 1, 2, 0" <<<"$text" || fail "no precedence of the exit status"
# Every line of the report as the program prints it, and every verdict, explained under REPORT.
report_section=$(sed -n '/^REPORT$/,/^DIAGNOSTICS$/p' <<<"$text")
labels=$("$program" 0 --sim --headless --unpaced --duration=0.1 | grep -oE '^[A-Za-z_]+ *=' | tr -d ' =' | sort -u)
[[ $(wc -l <<<"$labels") -eq 9 ]] || fail "the report's nine labels not found in a run: $labels"
for label in $labels "### USB etwas zu langsam? ###" "### Kein Video Signal? ###" "### USB zu langsam! ###"; do
  grep -qE "^ +$(sed 's/[?!]/\\&/g' <<<"$label")" <<<"$report_section" || fail "REPORT does not explain $label"
done
diagnostics_section=$(sed -n '/^DIAGNOSTICS$/,/^KEYS$/p' <<<"$text")
for terse in "usbOpenDevice failed (1)" "usbOpenDevice failed (2)" "usb_reap_async(-4)" "usb_reap_async(-7)"; do
  grep -qF "$terse" <<<"$diagnostics_section" || fail "DIAGNOSTICS does not explain $terse"
done
echo "man page: $(wc -l <<<"$text") lines at 80 columns, no warnings"
