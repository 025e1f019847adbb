#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each one for a bounded time on its corpus, seeded from fuzz/seeds, the test fixtures and
# the demo project.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET (default 30)] [TARGET ...]
# Exits non-zero when a target finds a crash, a hang, a leak or a sanitizer report; the input that
# shows it is kept in build-fuzz/artifacts/<target>/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${FABRICOR_FUZZ_BUILD_DIR:-$root/build-fuzz}")"
seconds="${1:-30}"
shift || true

"$root/scripts/deps.sh" --fuzz

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFABRICOR_UNITY=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(settings pargen lorawan knx language compile jobfile dump imports twin knxproj forwarder)
fi

fixtures="$root/tests/fixtures"
demo="$root/examples/Demo Plant"

# Copies the seeds of one target into its corpus folder (the corpus keeps what earlier runs found).
seed() {
  local target="$1" corpus="$build/corpus/$1"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/seeds/$target" ]; then
    cp -f "$root/fuzz/seeds/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  case "$target" in
    pargen)   cp -f "$fixtures"/pargen/*.xml "$corpus"/
              cp -f "$fixtures/compiler/small/ParGen.xml" "$corpus/small-ParGen.xml"
              if [ -f "$demo/ParGen.xml" ]; then cp -f "$demo/ParGen.xml" "$corpus/demo-ParGen.xml"; fi ;;
    lorawan)  cp -f "$fixtures"/lorawan/*.xml "$corpus"/
              cp -f "$fixtures/compiler/small/LoRaWAN_Gateway.xml" "$corpus/small-LoRaWAN.xml"
              if [ -f "$demo/LoRaWAN_Gateway.xml" ]; then cp -f "$demo/LoRaWAN_Gateway.xml" "$corpus/demo-LoRaWAN.xml"; fi ;;
    knx)      cp -f "$fixtures"/knx/*.xml "$corpus"/
              cp -f "$fixtures/compiler/small/KNX_SetAccess.xml" "$corpus/small-KNX.xml"
              if [ -f "$demo/KNX_SetAccess.xml" ]; then cp -f "$demo/KNX_SetAccess.xml" "$corpus/demo-KNX.xml"; fi ;;
    language) cp -f "$fixtures"/lang/* "$corpus"/
              # The head of the built-in table: long enough to show every line form, short enough to mutate fast.
              head -n 300 "$root/src/lang/English.lng" >"$corpus/English-head.lng" ;;
    imports)  cp -f "$fixtures"/interop/*.csv "$fixtures"/interop/*.xml "$corpus"/ ;;
    compile)  for project in "$fixtures/compiler/small" "$demo"; do
                [ -d "$project" ] || continue
                local name
                name="$(basename "$project" | tr ' ' '-')"
                { cat "$project/ParGen.xml"; printf '\0'; cat "$project/KNX_SetAccess.xml"; printf '\0'
                  cat "$project/LoRaWAN_Gateway.xml"; } >"$corpus/$name.bin"
              done ;;
  esac
}

# Runs one target for its time; its outcome goes to the target's log.
run_target() {
  local target="$1"
  (cd "$build" && "$build/fuzz_$target" "corpus/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -max_len=65536 -artifact_prefix="artifacts/$target/" -print_final_stats=1 >"$build/fuzz_$target.log" 2>&1)
}

# Each target is one process on one core: as many run at once as there are cores
# (FABRICOR_FUZZ_JOBS), the reports follow in the targets' order.
jobs="${FABRICOR_FUZZ_JOBS:-$(nproc)}"
failed=()
declare -A pid_of=()
runnable=()
for target in "${targets[@]}"; do
  if [ ! -x "$build/fuzz_$target" ]; then
    echo "fuzz.sh: no target \"$target\"" >&2
    failed+=("$target")
    continue
  fi
  seed "$target"
  mkdir -p "$build/artifacts/$target"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_target "$target" &
  pid_of[$target]=$!
  runnable+=("$target")
done
echo "== ${#runnable[@]} targets, ${seconds} s each, $jobs at a time"
for target in "${runnable[@]}"; do
  if ! wait "${pid_of[$target]}"; then
    echo "fuzz_$target FOUND A PROBLEM (log: $build/fuzz_$target.log, input in $build/artifacts/$target/):"
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$build/fuzz_$target.log" | head -n 20 || true
    failed+=("$target")
  else
    printf 'fuzz_%s: ' "$target"
    grep -E "^stat::number_of_executed_units|^Done" "$build/fuzz_$target.log" | tr '\n' ' ' || true
    echo
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz.sh: findings in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} targets ran ${seconds} s each without findings"
