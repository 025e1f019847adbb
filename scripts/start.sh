#!/usr/bin/env bash
# Installs what is missing, builds, and starts the configurator.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRICOR_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
exec "$build/bin/fabricor" "$@"
