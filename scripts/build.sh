#!/usr/bin/env bash
# Configures and builds into build/ (or $FABRICOR_BUILD_DIR) with extra CMake arguments passed on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRICOR_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${FABRICOR_BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$build" --parallel "$(nproc)"
