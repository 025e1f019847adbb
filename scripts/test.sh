#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors here), and runs every test through CTest;
# then the core in a Release build (-O3, whose optimiser reports warnings the others do not) with its
# tests, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/test-sanitize.sh) and each fuzz target briefly on its seeds (scripts/fuzz.sh), so a
# regression in any shows.
# Usage: scripts/test.sh [--quick]   (--quick: the main suite only)
# Ends with the main suite's CTest summary; exits non-zero when any part failed.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRICOR_BUILD_DIR:-$root/build}"
fuzz_seconds="${FABRICOR_FUZZ_SECONDS:-20}"

"$root/scripts/deps.sh" || exit 1
"$root/scripts/build.sh" -DFABRICOR_WERROR=ON || exit 1

log="$build/ctest-main.log"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 900) 2>&1 | tee "$log"
main=${PIPESTATUS[0]}
summary="$(grep -E "tests passed|tests failed" "$log" | tail -n 1)"

if [ "${1:-}" = "--quick" ]; then
  exit "$main"
fi

echo
echo "== Release build of the core and its tests (build-release)"
release_build="${FABRICOR_RELEASE_BUILD_DIR:-$root/build-release}"
(FABRICOR_BUILD_DIR="$release_build" FABRICOR_BUILD_TYPE=Release "$root/scripts/build.sh" -DFABRICOR_WERROR=ON \
   -DFABRICOR_CORE_ONLY=ON && cd "$release_build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 900) \
  2>&1 | tee "$build/ctest-release.log"
release=${PIPESTATUS[0]}

echo
echo "== Sanitizer suite (build-asan)"
"$root/scripts/test-sanitize.sh" 2>&1 | tee "$build/ctest-sanitize.log"
sanitize=${PIPESTATUS[0]}

echo
echo "== Fuzz targets, ${fuzz_seconds} s each"
"$root/scripts/fuzz.sh" "$fuzz_seconds"
fuzz=$?

echo
echo "Release core:    $([ "$release" -eq 0 ] && echo passed || echo FAILED) ($(grep -E "tests passed|tests failed" "$build/ctest-release.log" | tail -n 1))"
echo "Sanitizer suite: $([ "$sanitize" -eq 0 ] && echo passed || echo FAILED) ($(grep -E "tests passed|tests failed" "$build/ctest-sanitize.log" | tail -n 1))"
echo "Fuzz targets:    $([ "$fuzz" -eq 0 ] && echo no findings || echo FINDINGS)"
echo "Main suite (build):"
echo "$summary"
[ "$main" -eq 0 ] && [ "$release" -eq 0 ] && [ "$sanitize" -eq 0 ] && [ "$fuzz" -eq 0 ]
