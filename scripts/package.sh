#!/usr/bin/env bash
# Builds (through scripts/build.sh, extra arguments passed on) and makes the Debian package with
# CPack. The package's path is the last line of the output.
#   scripts/package.sh                      # build/ (or $FABRICOR_BUILD_DIR), then build/package/
# The package installs with: sudo apt-get install ./fabricor_<version>_<arch>.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRICOR_BUILD_DIR:-$root/build}"
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "package.sh: $tool is missing (scripts/deps.sh installs what packaging needs)" >&2
    exit 1
  fi
done
"$root/scripts/build.sh" "$@"
"$root/scripts/make-deb.sh" "$build"
