#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, in three stages:
#  1. the main suite: the whole tree (core, windows, tools, tests) built once with AddressSanitizer and
#     UndefinedBehaviorSanitizer and warnings as errors, and every CTest test run under them
#     (scripts/test-sanitize.sh, build-asan/);
#  2. the Release build of the programs (-O3, whose optimiser reports warnings the others do not),
#     warnings as errors (build-release/), and the package test on it: the Debian package made from
#     that tree, unpacked and run (scripts/test-package.sh);
#  3. each fuzz target briefly on its seeds (scripts/fuzz.sh, build-fuzz/).
# Each stage prints its duration; a failed stage does not stop the later ones.
# Usage: scripts/test.sh [--quick]   (--quick: the main suite only)
# Ends with the stages' summary and the main suite's CTest summary; exits non-zero when any part failed.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/stages.sh"
asan_build="${FABRICOR_ASAN_BUILD_DIR:-$root/build-asan}"
release_build="${FABRICOR_RELEASE_BUILD_DIR:-$root/build-release}"
fuzz_seconds="${FABRICOR_FUZZ_SECONDS:-20}"
started=$(date +%s)

packages() {
  "$root/scripts/deps.sh" && { [ "${1:-}" = "--quick" ] || "$root/scripts/deps.sh" --fuzz; }
}
stage "Packages" packages "${1:-}" || exit 1

mkdir -p "$asan_build"
stage "Main suite (ASan, UBSan)" bash -c 'set -o pipefail; "$0/scripts/test-sanitize.sh" 2>&1 | tee "$1/ctest-main.log"' \
  "$root" "$asan_build"
main=$?

release=0
fuzz=0
if [ "${1:-}" != "--quick" ]; then
  version="$(sed -n 's/^project(Fabricor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
  release_stage() {
    FABRICOR_BUILD_DIR="$release_build" FABRICOR_BUILD_TYPE=Release "$root/scripts/build.sh" -DFABRICOR_WERROR=ON \
      -DFABRICOR_UNITY=ON -DBUILD_TESTING=OFF && "$root/scripts/test-package.sh" "$release_build" "$version"
  }
  stage "Release build, package" release_stage
  release=$?
  stage "Fuzz targets (${fuzz_seconds} s each)" "$root/scripts/fuzz.sh" "$fuzz_seconds"
  fuzz=$?
fi

echo
stage_summary
printf '%-28s          %5d s\n' "Total:" "$(($(date +%s) - started))"
echo "Main suite:"
grep -E "tests passed|tests failed" "$asan_build/ctest-main.log" | tail -n 1
[ "$main" -eq 0 ] && [ "$release" -eq 0 ] && [ "$fuzz" -eq 0 ]
