#!/usr/bin/env bash
# The bash completion: options, modes, --sim's scenes and keys, file names for the file
# options; and it offers exactly the options and keys that --help lists.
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
compopt() { [[ $* == "-o nospace" ]] && nospace=1; }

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
check 'quorvix 3 --s' 1 '--snapshot= --sim --sim=' quorvix 3 --s
check 'quorvix 3 --replay=' 1 '=take.qvx =other.qvx =shots/' quorvix 3 --replay =
check 'quorvix 3 --replay=t' 0 'take.qvx' quorvix 3 --replay = t
check 'quorvix 3 --record=n' 0 'notes.txt' quorvix 3 --record = n
check 'quorvix 3 --snapshot=' 1 '=card.png =FRAME.JPG =shots/' quorvix 3 --snapshot =
check 'quorvix 3 --snapshot=shots/' 0 'shots/a.png' quorvix 3 --snapshot = shots/
check 'quorvix 3 --video=' 1 '=tape.mkv =TAPE.MP4 =shots/' quorvix 3 --video =
check 'quorvix 3 --v' 1 '--version --video=' quorvix 3 --v
check 'quorvix 3 --sim=' 1 \
  '=card =ball =card.png =FRAME.JPG =shots/ =noise= =eps= =drop= =noburst= =seed= =field= =stall= =unplug= =short= =overrun=' \
  quorvix 3 --sim =
check 'quorvix 3 --sim=ca' 0 'card card.png' quorvix 3 --sim = ca
check 'quorvix 3 --sim=ball,n' 1 'ball,noise= ball,noburst=' quorvix 3 --sim = ball,n
check 'quorvix 3 --sim=noise' 1 'noise=' quorvix 3 --sim = noise
check 'quorvix 3 --sim=noise=4,s' 1 '4,seed= 4,stall= 4,short=' quorvix 3 --sim = noise = 4,s
# With "=" taken out of COMP_WORDBREAKS the whole argument is the word.
check 'quorvix 3 --replay=t' 0 '--replay=take.qvx' quorvix 3 --replay=t
check 'quorvix 3 --sim=ball,n' 1 '--sim=ball,noise= --sim=ball,noburst=' quorvix 3 --sim=ball,n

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
((failures == 0)) || exit 1
echo "completion: all cases as expected"
