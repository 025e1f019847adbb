#!/usr/bin/env bash
# Makes the Debian package from an already built tree with CPack (no second build). The package's
# path is the last line of the output.
# Usage: scripts/make-deb.sh [build folder] [output folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="${2:-$build/package}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
# A package left from an earlier run must not pass for this one.
rm -f "$out"/fabricor_*.deb
(cd "$build" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >&2)
rm -rf "$out/_CPack_Packages"
shopt -s nullglob
debs=("$out"/fabricor_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "make-deb.sh: expected one package in $out, found ${#debs[@]}" >&2
  exit 1
fi
echo "${debs[0]}"
