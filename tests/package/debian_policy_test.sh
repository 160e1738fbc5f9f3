#!/usr/bin/env bash
# The Debian package as Debian's own tools judge it: lintian finds no error, no warning and no
# hardening missing; the desktop entry validates, names the packaged program and icon, and
# starts the live view that waits for the grabber; the copyright file is machine-readable and
# covers every file; the changelog is compressed reproducibly and its latest entry is the
# package's version; each icon size is a picture of that size, transparent outside the drawing.
# Usage: debian_policy_test.sh BUILD_DIR SOURCE_DIR VERSION FORTIFIED (1: glibc's checked calls
# are built in; 0: a sanitizer's or a debug build, of which lintian says so)
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2") version=$3 fortified=$4
for tool in lintian desktop-file-validate identify dpkg-parsechangelog umockdev-run /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps installs it)"; exit 1; }
done
work=$(mktemp -d)
program=
trap '[[ -z $program ]] || kill "$program" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=SCRIPTDIR/make_deb.sh
source "$(dirname "$0")/make_deb.sh"
make_deb "$build" "$work/out"

# lintian's whole verdict, informational and pedantic tags and overrides included.
status=0
lint=$(lintian --pedantic --display-info --show-overrides "$deb" 2>&1) || status=$?
echo "lintian $(basename "$deb"):"
echo "$lint"
if grep -E '^[EW]: ' <<<"$lint"; then fail "lintian reports errors or warnings"; fi
# The program is built with Debian's hardening flags: a lost one shows as an informational tag.
missing=$(grep -E '^I: .* hardening-no-' <<<"$lint" || true)
if ((fortified == 0)); then missing=$(grep -v ' hardening-no-fortify-functions ' <<<"$missing" || true); fi
[[ -z $missing ]] || fail "lintian finds hardening missing: $missing"
((status == 0)) || fail "lintian ended with status $status"

root=$work/root
dpkg-deb -x "$deb" "$root"

# The desktop entry.
entry=$root/usr/share/applications/quorvix.desktop
validation=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed: $validation"
[[ -z $validation ]] || fail "desktop-file-validate: $validation"
echo "desktop-file-validate quorvix.desktop: no output, status 0"
key() { sed -n "s/^$1=//p" "$entry"; }
[[ $(key Terminal) == false ]] || fail "Terminal=$(key Terminal)"
icon=$(key Icon)
read -r -a exec <<<"$(key Exec)"
[[ ${exec[0]} == quorvix && -x $root/usr/bin/quorvix ]] || fail "Exec does not start the packaged program: ${exec[*]}"
[[ ${exec[1]} == 6 ]] || fail "Exec does not start mode 6, the live view: ${exec[*]}"
# Started as the desktop starts it, with no grabber plugged in (umockdev-run shows it a machine
# without USB devices, and passes the signal on), the program waits for one instead of failing,
# until it is ended. umockdev's preload comes before AddressSanitizer's runtime, in that build.
ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS} \
  umockdev-run -- "$root/usr/bin/quorvix" "${exec[@]:1}" >"$work/out.txt" 2>"$work/err.txt" </dev/null &
program=$!
for _ in $(seq 100); do
  grep -q "waiting for a grabber" "$work/err.txt" && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
sleep 0.5
kill -0 "$program" 2>/dev/null || fail "the desktop entry's program ended instead of waiting: $(cat "$work/err.txt")"
grep -q "waiting for a grabber" "$work/err.txt" || fail "no waiting message: $(cat "$work/err.txt")"
kill -TERM "$program"
status=0
wait "$program" || status=$?
program=
((status == 128 + 15)) || fail "ended by SIGTERM with status $status"

# The copyright file, read by Debian's own parser of the format.
/usr/bin/python3 - "$root/usr/share/doc/quorvix/copyright" <<'PYTHON' || fail "copyright file"
import sys
from debian import copyright
with open(sys.argv[1], encoding="utf-8") as text:
    parsed = copyright.Copyright(text, strict=True)
assert parsed.header.format == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", parsed.header.format
assert parsed.header.upstream_name == "quorvix", parsed.header.upstream_name
covering = parsed.find_files_paragraph("any/file/of/the/tree")
assert covering is not None, "no Files paragraph covers every file"
texts = {p.license.synopsis: p.license.text for p in parsed.all_license_paragraphs()}
for paragraph in parsed.all_files_paragraphs():
    assert paragraph.copyright, f"Files: {paragraph.files} has no Copyright"
    license = paragraph.license
    assert license.text or texts.get(license.synopsis), f"no text of license {license.synopsis}"
PYTHON
echo "copyright: machine-readable, every file covered"

# The changelog: gzip without name and time (byte 3 has no name flag, bytes 4..7 the time are 0).
changelog=$root/usr/share/doc/quorvix/changelog.Debian.gz
gzip -t "$changelog" || fail "changelog.Debian.gz is not gzip"
read -r -a head <<<"$(od -An -tu1 -N8 "$changelog")"
(((head[3] & 8) == 0 && head[4] + head[5] + head[6] + head[7] == 0)) || fail "changelog.Debian.gz keeps a name or time: ${head[*]}"
gzip -dc "$changelog" >"$work/changelog"
latest=$(dpkg-parsechangelog -l "$work/changelog" -S Version) || fail "dpkg-parsechangelog failed"
package_version=$(dpkg-deb -f "$deb" Version)
[[ $latest == "$package_version" ]] || fail "changelog's latest version $latest, package's $package_version"
# A Debian revision: lintian expects changelog.Debian.gz only of a package that is not native.
[[ $package_version == "$version"-* ]] || fail "package version $package_version is not $version with a Debian revision"
echo "changelog: latest entry $latest"

# The desktop entry's icon: each PNG of its directory's size, transparent in the corner and
# drawn in the middle.
icons=$root/usr/share/icons/hicolor
for size in 16 22 24 32 48 64 128 256; do
  png=$icons/${size}x${size}/apps/$icon.png
  shape=$(identify -format '%m %w %h %[fx:p{0,0}.a] %[fx:p{w/2,h/2}.a]' "$png") || fail "cannot read $png"
  [[ $shape == "PNG $size $size 0 1" ]] || fail "${size}x${size} icon: format, width, height, corner and centre alpha: $shape"
done
cmp "$source/packaging/quorvix.svg" "$icons/scalable/apps/$icon.svg"
echo "icons ($icon, the desktop entry's): scalable and 16 to 256 pixels"
