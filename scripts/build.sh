#!/usr/bin/env bash
# Configures and builds into build/ (or $FABRICOR_BUILD_DIR) with extra CMake arguments passed on.
# $FABRICOR_BUILD_TARGETS (blank-separated) limits the build to those targets; all by default.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRICOR_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${FABRICOR_BUILD_TYPE:-RelWithDebInfo}" "$@"
targets=()
if [ -n "${FABRICOR_BUILD_TARGETS:-}" ]; then
  read -r -a names <<<"$FABRICOR_BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
