#!/usr/bin/env bash
# Start-up time: the configurator's main window against a bare Qt Widgets window with a few
# buttons (bench_BareWindow), in the same run. Both print "shown" once their first window has been
# painted (FABRICOR_STARTUP_PROBE); the time counted is from exec to that line. Runs alternate
# (bare, configurator, bare, ...) after one unmeasured warm-up each, and the medians are compared.
#
#   bench/startup.sh [--runs N] [--check] [BUILD_DIR]
#
# BUILD_DIR (default build) needs bin/fabricor and bin/bench_BareWindow (-DFABRICOR_BENCH=ON). The
# configurator starts as a portable copy in a scratch folder with the demo project active and the
# internet checks off. The platform is QT_QPA_PLATFORM (default offscreen); with
# QT_QPA_PLATFORM=xcb and DISPLAY set it measures on that X server. --check exits 1 when the
# configurator's median is above 1.3 times the bare window's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs=9
check=0
build="$root/build"
while [ $# -gt 0 ]; do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --check) check=1; shift ;;
    -h | --help) sed -n '2,14p' "$0"; exit 0 ;;
    *) build="$1"; shift ;;
    esac
done
build="$(cd "$build" && pwd)"
if [ "$runs" -lt 9 ]; then
    echo "startup.sh: at least 9 runs are needed for a median worth the name" >&2
    exit 2
fi
for program in fabricor bench_BareWindow; do
    if [ ! -x "$build/bin/$program" ]; then
        echo "startup.sh: $build/bin/$program is missing (configure with -DFABRICOR_BENCH=ON and build it)" >&2
        exit 2
    fi
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$build/bin/fabricor" "$scratch/"
mkdir -p "$scratch/PROJECTS"
cp -r "$root/examples/Demo Plant" "$scratch/PROJECTS/"
printf '%s' '<Conf_Settings><lastproj><projectname>Demo Plant</projectname></lastproj><lastipadd><ipaddress></ipaddress></lastipadd><lastlang><language></language></lastlang><lastinternet><enable_internet>0</enable_internet><enable_update>0</enable_update><enable_jump_field_tables>0</enable_jump_field_tables><Double_Click_Auto_Size>0</Double_Click_Auto_Size></lastinternet></Conf_Settings>' \
    >"$scratch/Fabricor.xml"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export FABRICOR_STARTUP_PROBE=1
python3 - "$runs" "$check" "$build/bin/bench_BareWindow" "$scratch/fabricor" <<'PY'
import os, signal, statistics, subprocess, sys, time

runs, check, bare, configurator = int(sys.argv[1]), sys.argv[2] == "1", sys.argv[3], sys.argv[4]

def once(program):
    start = time.monotonic()
    p = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         cwd=os.path.dirname(program))
    try:
        line = p.stdout.readline()
        elapsed = time.monotonic() - start
        if line.strip() != b"shown":
            sys.exit(f"startup.sh: {os.path.basename(program)} ended without showing a window")
        return elapsed * 1000.0
    finally:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()

once(bare)
once(configurator)
times = {bare: [], configurator: []}
for _ in range(runs):
    for program in (bare, configurator):
        times[program].append(once(program))
b = statistics.median(times[bare])
c = statistics.median(times[configurator])
ratio = c / b
print(f"platform {os.environ['QT_QPA_PLATFORM']}, {runs} alternating runs each, exec to first paint:")
print(f"  bare Qt window   median {b:6.1f} ms  (min {min(times[bare]):.1f}, max {max(times[bare]):.1f})")
print(f"  main window      median {c:6.1f} ms  (min {min(times[configurator]):.1f}, max {max(times[configurator]):.1f})")
print(f"  ratio {ratio:.2f} (target at most 1.30)")
if check and ratio > 1.3:
    sys.exit(1)
PY
