#!/usr/bin/env bash
# The bash completion: options, modes, --sim's scenes and keys, file names for the file
# options; it offers exactly the options and keys that --help lists; and, typed into an
# interactive bash on a terminal, a Tab after "--replay=" and the like gives the line wanted.
# Usage: completion_test.sh COMPLETION_SCRIPT QUORVIX_EXE
set -euo pipefail
script=$(realpath "$1") program=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir shots
touch take.qvx other.qvx notes.txt card.png FRAME.JPG shots/a.png tape.mkv TAPE.MP4

# shellcheck source=/dev/null
source "$script"
nospace=0
compopt() { [[ $* != "-o nospace" ]] || nospace=1; }

# complete LINE WORD... : the words as bash splits LINE with its default COMP_WORDBREAKS (which
# cuts at "="), the last one being completed; prints the candidates, sorted, one a line.
complete_line() {
  COMP_LINE=$1 COMP_POINT=${#1}
  shift
  COMP_WORDS=("$@") COMP_CWORD=$(($# - 1))
  COMPREPLY=() nospace=0
  _quorvix
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort
}

failures=0
check() {  # check LINE EXPECTED-NOSPACE EXPECTED WORD...
  local line=$1 space=$2 expected=$3
  shift 3
  local actual
  actual=$(complete_line "$line" "$@"; echo "nospace=$nospace")
  expected=$(printf '%s' "$expected" | tr ' ' '\n' | sort; echo "nospace=$space")
  if [[ $actual != "$expected" ]]; then
    echo "FAIL: '$line'"; diff <(echo "$expected") <(echo "$actual") || true
    failures=$((failures + 1))
  fi
}

check 'quorvix ' 0 '0 1 2 3 4 5 6' quorvix ''
check 'quorvix 3 ' 0 '' quorvix 3 ''
check 'quorvix --headless ' 0 '0 1 2 3 4 5 6' quorvix --headless ''
check 'quorvix 3 --re' 1 '--replay= --record=' quorvix 3 --re
check 'quorvix 3 --h' 0 '--help --headless' quorvix 3 --h
check 'quorvix 3 --s' 1 '--snapshot= --snapshot-shape= --sim --sim=' quorvix 3 --s
# Right after "=" bash's word is "=" itself, which readline leaves in place.
check 'quorvix 3 --replay=' 1 'take.qvx other.qvx shots/' quorvix 3 --replay =
check 'quorvix 3 --snapshot-shape=' 0 'exact 4:3' quorvix 3 --snapshot-shape =
# COMP_WORDBREAKS cuts at ":" too: what follows it is replaced.
check 'quorvix 3 --snapshot-shape=4:' 0 '3' quorvix 3 --snapshot-shape = 4 :
check 'quorvix 3 --replay=t' 0 'take.qvx' quorvix 3 --replay = t
check 'quorvix 3 --record=n' 0 'notes.txt' quorvix 3 --record = n
check 'quorvix 3 --snapshot=' 1 'card.png FRAME.JPG shots/' quorvix 3 --snapshot =
check 'quorvix 3 --snapshot=shots/' 0 'shots/a.png' quorvix 3 --snapshot = shots/
check 'quorvix 3 --video=' 1 'tape.mkv TAPE.MP4 shots/' quorvix 3 --video =
check 'quorvix 3 --v' 1 '--version --video=' quorvix 3 --v
check 'quorvix 3 --c' 0 '--camera' quorvix 3 --c
check 'quorvix 3 --sim=' 1 \
  'card ball card.png FRAME.JPG shots/ noise= eps= drop= noburst= seed= field= stall= unplug= replug= short= overrun=' \
  quorvix 3 --sim =
check 'quorvix 3 --sim=ca' 0 'card card.png' quorvix 3 --sim = ca
check 'quorvix 3 --sim=ball,n' 1 'ball,noise= ball,noburst=' quorvix 3 --sim = ball,n
check 'quorvix 3 --sim=noise' 1 'noise=' quorvix 3 --sim = noise
check 'quorvix 3 --sim=noise=4,s' 1 '4,seed= 4,stall= 4,short=' quorvix 3 --sim = noise = 4,s
# With "=" taken out of COMP_WORDBREAKS the whole argument is the word.
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/} check 'quorvix 3 --replay=t' 0 '--replay=take.qvx' quorvix 3 --replay=t
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/} check 'quorvix 3 --sim=ball,n' 1 '--sim=ball,noise= --sim=ball,noburst=' \
  quorvix 3 --sim=ball,n

# The options and --sim keys offered are those that --help lists.
help=$("$program" --help)
options=$(grep -oE '^  (-[a-z], )?--[a-z-]+=?' <<<"$help" | sed -E 's/^  (-[a-z], )?//' | sort)
offered=$(complete_line 'quorvix -' quorvix - | grep -v -e '^-[a-z]$' -e '^--sim=$' | sort)
if [[ $options != "$offered" ]]; then
  echo "FAIL: options of --help and of the completion differ"; diff <(echo "$options") <(echo "$offered") || true
  failures=$((failures + 1))
fi
keys=$(grep -oE '^      [a-z]+=' <<<"$help" | tr -d ' ' | sort)
offeredKeys=$(complete_line 'quorvix --sim=ball,' quorvix --sim = ball, | sed 's/^ball,//' | sort)
if [[ -z $keys || $keys != "$offeredKeys" ]]; then
  echo "FAIL: --sim keys of --help and of the completion differ"; diff <(echo "$keys") <(echo "$offeredKeys") || true
  failures=$((failures + 1))
fi

# --- Through bash itself: an interactive bash on a terminal (script(1) gives it one) sources
# the completion; each line is typed at the prompt with a Tab, then a key bound to print
# readline's line shows what the Tab made of it, and Ctrl-U clears it for the next.
typed=$work/typed
mkdir "$typed" "$typed/shots" "$typed/lone"
touch "$typed/take.qvx" "$typed/other.qvx" "$typed/my take.qvx" "$typed/shots/a.png" "$typed/TAPE.MP4" \
  "$typed/lone/only.qvx"
{
  echo "PS1='ready> '"
  echo "unset HISTFILE"
  echo "source '$script'"
  echo "bind 'set bell-style none'"
  echo "bind -x '\"\\C-xp\": printf \"<line:%s:end>\\n\" \"\$READLINE_LINE\"'"
  echo "lone() { cd lone && printf '<%s>\\n' in-lone; }"
} >"$work/rc"
mkfifo "$work/keys"
# INPUTRC: none of the user's readline settings.
(cd "$typed" && INPUTRC=/dev/null exec script -qfec "bash --rcfile '$work/rc' --noprofile -i" /dev/null) <"$work/keys" >"$work/screen" 2>&1 &
terminal=$!
exec 3>"$work/keys"

# shown PATTERN COUNT: waits until the screen shows PATTERN COUNT times; false after 20 s
shown() {
  local tries=0
  until (($(grep -ao -- "$1" "$work/screen" | wc -l) >= $2)); do
    ((++tries < 400)) || return 1
    sleep 0.05
  done
}
lines=0
type_line() {  # type_line TYPED EXPECTED-LINE
  local actual
  if ! shown 'ready> ' 1; then
    echo "FAIL: no prompt from the interactive bash"; cat -A "$work/screen"; exit 1
  fi
  printf '%s\t\030p\025' "$1" >&3
  lines=$((lines + 1))
  if ! shown '<line:' "$lines"; then
    echo "FAIL: '$1' + Tab: no line shown"; cat -A "$work/screen"; exit 1
  fi
  actual=$(grep -ao '<line:.*:end>' "$work/screen" | sed -n "${lines}p")
  actual=${actual#<line:} actual=${actual%:end>}
  if [[ $actual != "$2" ]]; then
    echo "FAIL: '$1' + Tab gives '$actual', not '$2'"
    failures=$((failures + 1))
  fi
}
type_line 'quorvix 3 --replay=t' 'quorvix 3 --replay=take.qvx '
type_line 'quorvix 3 --replay=' 'quorvix 3 --replay='  # three names, nothing in common to add
type_line 'quorvix 3 --replay=m' 'quorvix 3 --replay=my\ take.qvx '
type_line 'quorvix 3 --snapshot=sh' 'quorvix 3 --snapshot=shots/'
type_line 'quorvix 3 --snapshot=shots/' 'quorvix 3 --snapshot=shots/a.png '
type_line 'quorvix 3 --video=T' 'quorvix 3 --video=TAPE.MP4 '
type_line 'quorvix 3 --record=o' 'quorvix 3 --record=other.qvx '
type_line 'quorvix 3 --sim=ball,noi' 'quorvix 3 --sim=ball,noise='
type_line 'quorvix 3 --sim=noise=4,se' 'quorvix 3 --sim=noise=4,seed='
type_line 'quorvix --rep' 'quorvix --replay='
type_line 'quorvix --qu' 'quorvix --quiet '
# The one name right after "=", which became "--replay==only.qvx".
printf 'lone\n' >&3
shown '<in-lone>' 1 || { echo "FAIL: no change of folder"; cat -A "$work/screen"; exit 1; }
type_line 'quorvix 3 --replay=' 'quorvix 3 --replay=only.qvx '
printf 'exit\n' >&3
exec 3>&-
wait "$terminal" || { echo "FAIL: the interactive bash did not end cleanly"; failures=$((failures + 1)); }

((failures == 0)) || exit 1
echo "completion: all cases as expected"
