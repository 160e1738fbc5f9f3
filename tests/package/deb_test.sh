#!/usr/bin/env bash
# cpack -G DEB builds a package whose files land under /usr (the rule in /usr/lib/udev/rules.d),
# whose Depends are the Debian packages of every library the program links, and whose postinst
# asks a running udev to apply the rule to a grabber already plugged in.
# Usage: deb_test.sh BUILD_DIR QUORVIX_EXE
set -euo pipefail
build=$(realpath "$1") program=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/out/*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then fail "expected one .deb, found: ${debs[*]}"; fi
deb=${debs[0]}

[[ $(dpkg-deb -f "$deb" Package) == quorvix ]] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] || fail "architecture"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected="./usr/bin/quorvix
./usr/lib/udev/rules.d/70-quorvix.rules
./usr/share/bash-completion/completions/quorvix
./usr/share/man/man1/quorvix.1.gz"
[[ $files == "$expected" ]] || fail "files in the package differ: $(diff <(echo "$expected") <(echo "$files"))"

# Every shared library the program needs comes from a package that Depends names.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ *//; s/ .*//' | sort -u)
for library in $(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}'); do
  path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && !found {print $NF; found = 1}')
  [[ -n $path ]] || fail "cannot find $library"
  owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path") || fail "no package owns $path"
  package=${owner%%:*}
  grep -qx "$package" <<<"$names" || fail "$library ($package) is not in Depends: $depends"
done
for package in libusb-1.0-0 libqt6gui6 libqt6core6 libc6 libstdc++6; do
  grep -qx "$package" <<<"$names" || fail "$package is not in Depends: $depends"
done
if grep -E -- '-dev$' <<<"$names"; then fail "Depends names a development package: $depends"; fi

# The postinst, with a udevadm that records its calls: with udev running it reloads and
# triggers the grabber; without it (control fails) it does nothing more and still succeeds.
dpkg-deb -e "$deb" "$work/control"
[[ -x $work/control/postinst ]] || fail "no executable postinst"
mkdir "$work/bin"
cat >"$work/bin/udevadm" <<'STUB'
#!/bin/sh
echo "$*" >>"$UDEVADM_LOG"
[ "$1" != control ] || [ -z "$UDEVADM_DOWN" ]
STUB
chmod +x "$work/bin/udevadm"
export UDEVADM_LOG=$work/udevadm.log
PATH=$work/bin:$PATH "$work/control/postinst" configure || fail "postinst failed"
[[ $(cat "$UDEVADM_LOG") == "control --reload
trigger --action=add --subsystem-match=usb --attr-match=idVendor=0815 --attr-match=idProduct=4711" ]] ||
  fail "postinst called: $(cat "$UDEVADM_LOG")"
rm "$UDEVADM_LOG"
UDEVADM_DOWN=1 PATH=$work/bin:$PATH "$work/control/postinst" configure || fail "postinst failed without udev"
[[ $(cat "$UDEVADM_LOG") == "control --reload" ]] || fail "postinst without udev called: $(cat "$UDEVADM_LOG")"

echo "$(basename "$deb"): Depends: $depends"
