#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (or
# $FABRICOR_ASAN_BUILD_DIR) and runs the whole test suite under them: the main suite of
# scripts/test.sh. The build only serves the tests, so it is optimised lightly (-O1, line tables for
# the sanitizers' stack traces), which keeps both the build and the instrumented run short.
# Usage: scripts/test-sanitize.sh [--core]   (--core: only the Qt-free core, its tools and tests)
# Leaks that belong to Qt's and fontconfig's own caches are listed in scripts/lsan.supp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRICOR_ASAN_BUILD_DIR:-$root/build-asan}"

core=OFF
if [ "${1:-}" = "--core" ]; then
  core=ON
  "$root/scripts/deps.sh" --core
else
  "$root/scripts/deps.sh"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DFABRICOR_SANITIZE=ON -DFABRICOR_WERROR=ON -DFABRICOR_UNITY=ON -DFABRICOR_CORE_ONLY="$core" >/dev/null
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 1800
