#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests: scripts/test.sh builds those), and
# starts the configurator.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRICOR_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh"
FABRICOR_BUILD_TARGETS="fabricor fabricor-cli Ethernet_Update gateway-sim" "$root/scripts/build.sh"
exec "$build/bin/fabricor" "$@"
