#!/usr/bin/env bash
# cmake --install into a staging folder puts exactly the files a user needs there, and the
# staged program runs. Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cmake --install "$build" --prefix "$stage" >/dev/null
actual=$(cd "$stage" && find . ! -type d | sort)
expected="./bin/quorvix
./lib/udev/rules.d/70-quorvix.rules
./share/applications/quorvix.desktop
./share/bash-completion/completions/quorvix
./share/icons/hicolor/128x128/apps/quorvix.png
./share/icons/hicolor/16x16/apps/quorvix.png
./share/icons/hicolor/22x22/apps/quorvix.png
./share/icons/hicolor/24x24/apps/quorvix.png
./share/icons/hicolor/256x256/apps/quorvix.png
./share/icons/hicolor/32x32/apps/quorvix.png
./share/icons/hicolor/48x48/apps/quorvix.png
./share/icons/hicolor/64x64/apps/quorvix.png
./share/icons/hicolor/scalable/apps/quorvix.svg
./share/man/man1/quorvix.1.gz"
if [[ $actual != "$expected" ]]; then
  echo "installed files differ:"; diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
cmp "$source/packaging/70-quorvix.rules" "$stage/lib/udev/rules.d/70-quorvix.rules"
cmp "$source/packaging/quorvix.bash" "$stage/share/bash-completion/completions/quorvix"
cmp "$source/packaging/quorvix.desktop" "$stage/share/applications/quorvix.desktop"
cmp "$source/packaging/quorvix.svg" "$stage/share/icons/hicolor/scalable/apps/quorvix.svg"
gzip -dc "$stage/share/man/man1/quorvix.1.gz" | cmp - "$build/packaging/quorvix.1"
[[ -x $stage/bin/quorvix ]] || { echo "bin/quorvix is not executable"; exit 1; }
out=$("$stage/bin/quorvix" --version)
[[ $out == "quorvix $version" ]] || { echo "staged --version printed: $out"; exit 1; }
echo "installed: $(tr '\n' ' ' <<<"$actual")"
