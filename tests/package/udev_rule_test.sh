#!/usr/bin/env bash
# The udev rule as udev itself reads it: `udevadm test` on an emulated grabber 0815:4711 (and on
# a device with another product id) sees only our rule, in a mount namespace of its own so that
# the machine's rules, /dev and /run/udev are not touched. Needs root (for the namespace);
# anywhere else it says why and skips (status 77).
# Usage: udev_rule_test.sh RULE_FILE
set -euo pipefail
rule=$(realpath "$1")
for tool in udevadm umockdev-run unshare; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps installs it)"; exit 1; }
done
if [[ $(id -u) != 0 ]]; then
  echo "SKIP: udevadm test of the rule needs root for a private mount namespace"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/rules" "$work/empty"
cp "$rule" "$work/rules/"

device() {  # device NAME PRODUCT_ID: a umockdev description of a USB device 0815:PRODUCT_ID
  cat >"$work/$1.umockdev" <<DEVICE
P: /devices/pci0000:00/0000:00:14.0/usb1/1-2
N: bus/usb/001/002
E: DEVNAME=/dev/bus/usb/001/002
E: DEVTYPE=usb_device
E: SUBSYSTEM=usb
E: PRODUCT=815/$2/100
E: BUSNUM=001
E: DEVNUM=002
E: MAJOR=189
E: MINOR=1
A: idVendor=0815
A: idProduct=$2
A: busnum=1
A: devnum=2
DEVICE
}
device grabber 4711
device other 4712

# Runs udevadm test on the device described in $1 with only our rule in place.
udev_test() {
  unshare --mount --propagation private bash -euc '
    work=$1 description=$2
    for dir in /etc/udev/rules.d /run/udev/rules.d /usr/local/lib/udev/rules.d /usr/lib/udev/rules.d; do
      [[ -d $dir ]] && mount --bind "$work/empty" "$dir"
    done
    mount --bind "$work/rules" /usr/lib/udev/rules.d
    # udevadm test writes the device database and /dev/char links: keep them in here.
    mkdir -p /run/udev && mount -t tmpfs none /run/udev
    mount -t tmpfs none /dev
    umockdev-run --device "$description" -- \
      udevadm test --action=add /sys/devices/pci0000:00/0000:00:14.0/usb1/1-2 2>&1
  ' udev-test "$work" "$1"
}

fail() { echo "$*"; exit 1; }
grabber=$(udev_test "$work/grabber.umockdev")
grep -q "Reading rules file: /usr/lib/udev/rules.d/70-quorvix.rules" <<<"$grabber" || fail "rule not read: $grabber"
if grep -iE "invalid|error|unknown|failed to parse" <<<"$grabber" | grep -F 70-quorvix.rules; then
  fail "udev complains about the rule"
fi
plugdev=$(getent group plugdev | cut -d: -f3) || fail "no group plugdev on this machine"
grep -qx "1-2: /usr/lib/udev/rules.d/70-quorvix.rules:[0-9]* GROUP $plugdev" <<<"$grabber" || fail "no GROUP plugdev: $grabber"
grep -qx "1-2: /usr/lib/udev/rules.d/70-quorvix.rules:[0-9]* MODE 0660" <<<"$grabber" || fail "no MODE 0660: $grabber"
grep -qx "TAGS=.*:uaccess:.*" <<<"$grabber" || fail "no uaccess tag: $grabber"

other=$(udev_test "$work/other.umockdev")
grep -q "Reading rules file: /usr/lib/udev/rules.d/70-quorvix.rules" <<<"$other" || fail "rule not read: $other"
if grep -qE "70-quorvix.rules:[0-9]+ (GROUP|MODE)|uaccess" <<<"$other"; then fail "the rule matched 0815:4712: $other"; fi
echo "udevadm test: 0815:4711 gets GROUP $plugdev, MODE 0660 and the uaccess tag; 0815:4712 gets none"
