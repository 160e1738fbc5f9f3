# shellcheck shell=bash
# Sourced by the tests of the Debian package. make_deb BUILD_DIR OUT_DIR: cpack -G DEB into
# OUT_DIR; sets deb to the one package it made, or exits with the reason.
make_deb() {
  cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2" >"$2.log" 2>&1 || { echo "cpack failed: $(cat "$2.log")"; exit 1; }
  local debs=("$2"/*.deb)
  if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then echo "expected one .deb, found: ${debs[*]}"; exit 1; fi
  # shellcheck disable=SC2034  # for the test that sources this
  deb=${debs[0]}
}
