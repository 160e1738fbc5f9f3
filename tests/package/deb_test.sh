#!/usr/bin/env bash
# cpack -G DEB builds a package whose files land under /usr (the rule in /usr/lib/udev/rules.d),
# whose Depends are the Debian packages of every library the program links, which recommends
# bash-completion, and whose postinst asks a running udev to apply the rule to a grabber already
# plugged in.
# Usage: deb_test.sh BUILD_DIR QUORVIX_EXE
set -euo pipefail
build=$(realpath "$1") program=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

# shellcheck source=SCRIPTDIR/make_deb.sh
source "$(dirname "$0")/make_deb.sh"
make_deb "$build" "$work/out"

[[ $(dpkg-deb -f "$deb" Package) == quorvix ]] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] || fail "architecture"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected="./usr/bin/quorvix
./usr/lib/udev/rules.d/70-quorvix.rules
./usr/share/applications/quorvix.desktop
./usr/share/bash-completion/completions/quorvix
./usr/share/doc/quorvix/changelog.Debian.gz
./usr/share/doc/quorvix/copyright
./usr/share/icons/hicolor/128x128/apps/quorvix.png
./usr/share/icons/hicolor/16x16/apps/quorvix.png
./usr/share/icons/hicolor/22x22/apps/quorvix.png
./usr/share/icons/hicolor/24x24/apps/quorvix.png
./usr/share/icons/hicolor/256x256/apps/quorvix.png
./usr/share/icons/hicolor/32x32/apps/quorvix.png
./usr/share/icons/hicolor/48x48/apps/quorvix.png
./usr/share/icons/hicolor/64x64/apps/quorvix.png
./usr/share/icons/hicolor/scalable/apps/quorvix.svg
./usr/share/lintian/overrides/quorvix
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
# The completion works only with bash-completion, which a desktop may leave out.
recommends=$(dpkg-deb -f "$deb" Recommends | tr ',' '\n' | sed -E 's/^ *//; s/ .*//')
grep -qx bash-completion <<<"$recommends" || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"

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
