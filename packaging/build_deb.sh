#!/usr/bin/env bash
# Builds the .deb from a built tree (no compiling) into OUT_DIR and prints its
# path. Usage: build_deb.sh BUILD_DIR CPACK OUT_DIR
set -euo pipefail
build=$1 cpack=$2 out=$3
mkdir -p "$out"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; echo "build_deb: cpack failed" >&2; exit 1; }
debs=("$out"/*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  echo "build_deb: expected one .deb, got: ${debs[*]}" >&2
  exit 1
fi
echo "${debs[0]}"
