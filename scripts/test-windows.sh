#!/usr/bin/env bash
# The Windows build of the Qt-free parts, tested under Wine (CI runs this; no Qt is built):
#  1. builds pugixml, GoogleTest and Nettle for mingw-w64 from Debian's sources (cached in
#     $FABRICOR_WINDOWS_CACHE, default ~/.cache/fabricor-windows);
#  2. cross-builds the core, fabricor-cli.exe, Ethernet_Update.exe, gateway-sim.exe and the core tests
#     into build-windows/core (-O3, warnings as errors), and runs the tests under Wine through ctest
#     (a private Wine prefix, one Wine server for the whole run, two tests at a time);
#  3. checks that fabricor-cli.exe compiles the demo project and generated projects (one in a folder
#     named "Büro Zürich", one with the KNX table at its limit) to the same bytes as the Linux build;
#  4. loads a compiled project into the Linux gateway-sim on 127.0.0.x with Ethernet_Update.exe under Wine.
# Ends with one PASS or FAIL line; exits non-zero on failure.
set -uo pipefail
source "$(dirname "$0")/windows/common.sh"
started=$(date +%s)
out="${FABRICOR_WINDOWS_OUT:-$root/build-windows}" # the build folders and the scratch files
scratch="$out/test-windows"
mkdir -p "$out" "$scratch"
failures=()

finish() {
  local minutes
  minutes=$(awk "BEGIN { printf \"%.1f\", ($(date +%s) - $started) / 60 }")
  if [ ${#failures[@]} -eq 0 ]; then
    echo "test-windows: PASS (${minutes} min)"
    exit 0
  fi
  echo "test-windows: FAIL (${minutes} min): ${failures[*]}"
  exit 1
}
fail() {
  echo "FAILED: $*" >&2
  failures+=("$1")
}

"$root/scripts/deps.sh" --windows || { fail "packages"; finish; }
"$root/scripts/windows/build-deps.sh" || { fail "mingw libraries"; finish; }

# A Wine prefix of our own, made once; it counts as made only when wineboot ended well and wrote its
# registry.
export WINEPREFIX="$cache/wine-test"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
if [ ! -f "$WINEPREFIX/.fabricor-ready" ]; then
  note "Making the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  if WINEDEBUG=fixme-all wineboot -i >"$out/wineboot.log" 2>&1 && wineserver -w && [ -f "$WINEPREFIX/system.reg" ]; then
    touch "$WINEPREFIX/.fabricor-ready"
  else
    echo "wineboot failed; its output:" >&2
    tail -n 30 "$out/wineboot.log" >&2
    fail "Wine prefix"
    finish
  fi
fi
# One Wine server for the whole run. Without it every wine command starts a server that lingers a few
# seconds after its last program ends; a command started while that server is going away finds no
# server and fails at once, with no output of the program at all (seen as a random failure of the
# first wine command after the test run).
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT

# Runs a Windows program under Wine with its output into LOG; on failure prints the exit code, the
# program's output and Wine's own messages (errors, not the fixme chatter).
wine_step() { # log program args...
  local log="$1" rc
  shift
  WINEDEBUG=fixme-all wine "$@" >"$log" 2>&1
  rc=$?
  if [ $rc -ne 0 ]; then
    echo "wine $(basename "$1") exited with $rc; its output and Wine's messages ($log):" >&2
    tail -n 40 "$log" >&2
  fi
  return $rc
}
mingw_dlls="$(dirname "$($host-g++-posix -print-file-name=libstdc++-6.dll)")"
winpthread_dir="$(dirname "$($host-gcc-posix -print-file-name=libwinpthread-1.dll)")"
export WINEPATH="$(winepath -w "$mingw_dlls" 2>/dev/null);$(winepath -w "$winpthread_dir" 2>/dev/null)"

note "Cross-building the core, the tools and the tests for Windows"
cmake -S "$root" -B "$out/core" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DFABRICOR_CORE_ONLY=ON \
  -DCMAKE_BUILD_TYPE=Release -DFABRICOR_WERROR=ON -DFABRICOR_UNITY=ON >"$out/core-configure.log" 2>&1 || { cat "$out/core-configure.log" >&2; fail "configure"; finish; }
cmake --build "$out/core" --parallel "$jobs" >"$out/core-build.log" 2>&1 ||
  { grep -E "error|FAILED" "$out/core-build.log" | head -40 >&2; fail "cross-build"; finish; }

# FABRICOR_LINUX_BIN names the bin folder of a Linux build made already (CI passes its Release build's).
linux_bin="${FABRICOR_LINUX_BIN:-}"
if [ -z "$linux_bin" ] || [ ! -x "$linux_bin/fabricor-cli" ] || [ ! -x "$linux_bin/gateway-sim" ]; then
  note "Building the Linux fabricor-cli and gateway-sim to compare with"
  cmake -S "$root" -B "$out/linux" -G Ninja -DFABRICOR_CORE_ONLY=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release \
    >"$out/linux-configure.log" 2>&1 || { cat "$out/linux-configure.log" >&2; fail "Linux configure"; finish; }
  cmake --build "$out/linux" --parallel "$jobs" --target fabricor-cli gateway-sim >"$out/linux-build.log" 2>&1 ||
    { tail -30 "$out/linux-build.log" >&2; fail "Linux build"; finish; }
  linux_bin="$out/linux/bin"
fi

note "Running the core tests under Wine"
(cd "$out/core" && ctest --output-on-failure --parallel "$jobs" --timeout 900 ${FABRICOR_WINDOWS_CTEST_ARGS:-}) >"$out/ctest.log" 2>&1
rc=$?
grep -E "tests passed|Test +#|Failed|\*\*\*" "$out/ctest.log" | tail -25
[ $rc -eq 0 ] || { grep -B2 -A30 "FAILED\|Failure" "$out/ctest.log" | head -80 >&2; fail "tests under Wine"; }

note "Comparing compiled images: Windows fabricor-cli.exe against Linux fabricor-cli"
rm -rf "$scratch" && mkdir -p "$scratch/projects"
cp -r "$root/examples/Demo Plant" "$scratch/projects/"
python3 "$root/scripts/windows/gen-projects.py" "$root/tests/fixtures/compiler/small" "$scratch/projects" >/dev/null ||
  fail "project generator"
compared=0
for project in "$scratch/projects"/*/; do
  name="$(basename "$project")"
  "$linux_bin/fabricor-cli" compile "$project" --out "$scratch/linux/$name" >"$scratch/linux-$name.log" 2>&1 ||
    { cat "$scratch/linux-$name.log" >&2; fail "Linux compile of $name"; continue; }
  wine_step "$scratch/windows-$name.log" "$out/core/bin/fabricor-cli.exe" compile "$(winepath -w "$project")" \
    --out "$(winepath -w "$scratch/windows/$name")" || { fail "Windows compile of $name"; continue; }
  for bank in bank1.bin bank2.bin; do
    cmp "$scratch/linux/$name/$bank" "$scratch/windows/$name/$bank" || fail "$name/$bank differs"
  done
  # The documents a save writes back must match too: the check verb reads them the same way.
  compared=$((compared + 1))
done
echo "   $compared projects compiled to the same bytes"

note "Updating the Linux gateway-sim with Ethernet_Update.exe under Wine"
device=127.0.0.$((20 + RANDOM % 200))
project="$scratch/projects/Büro Zürich"
work="$scratch/Büro Zürich update"
mkdir -p "$work" "$project/bin"
cp "$scratch/windows/Büro Zürich/"bank*.bin "$project/bin/"
flash="$scratch/flash"
b1="$(winepath -w "$project/bin/bank1.bin")"
b2="$(winepath -w "$project/bin/bank2.bin")"
operation() { # file address go-to-app-after
  echo "<Operation><Ope_Protection_Enabled/><Ope_GoToBoot_Before>0</Ope_GoToBoot_Before><Ope_GoToApp_Before>0</Ope_GoToApp_Before><Ope_IP_Address/><Ope_Port>2008</Ope_Port><Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Erase_Memory>0</Ope_Erase_Memory><Ope_FileName>$1</Ope_FileName><Ope_Start_Address>$2</Ope_Start_Address><Ope_Memory_Type>0</Ope_Memory_Type><Ope_Bank_Type>2</Ope_Bank_Type><Ope_Read_Back>1</Ope_Read_Back><Ope_Write_CSS>0</Ope_Write_CSS><Ope_Address_CSS>0x07A00</Ope_Address_CSS><Ope_Command_CSS>0x02</Ope_Command_CSS><Ope_Write_Internal_Data>0</Ope_Write_Internal_Data><Ope_WID_Address>0x07810</Ope_WID_Address><Ope_WID_Command>0x02</Ope_WID_Command><Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data><Ope_GoToApp_After>$3</Ope_GoToApp_After></Operation>"
}
cat >"$work/Ethernet_Update.xml" <<JOB
<Ethernet_Update><Version>1000</Version><Title>Windows test</Title><IP_Address_Dev>$device</IP_Address_Dev><Application_Port>10000</Application_Port><Boot_Port>2008</Boot_Port><Boot_Port_Sec>2007</Boot_Port_Sec><Address_Protection>0x07800</Address_Protection><Protections><Protection>0x460</Protection></Protections><Operations>
$(operation "$b1" 0x07000 0)
$(operation "$b2" 0x80000 1)
</Operations></Ethernet_Update>
JOB
"$linux_bin/gateway-sim" --address "$device" --flash "$flash" --timeout 120 >"$scratch/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -f "$flash/ready" ] && break; sleep 0.1; done
if [ ! -f "$flash/ready" ]; then
  cat "$scratch/sim.out" >&2
  fail "the simulated gateway did not start"
else
  (cd "$work" && wine_step "$scratch/update.out" "$out/core/bin/Ethernet_Update.exe" \
     --job "$(winepath -w "$work/Ethernet_Update.xml")" --reply-timeout-ms 500) || fail "Ethernet_Update.exe"
  grep -q "Update done" "$scratch/update.out" || fail "no update reported"
  cmp -n 2048 -i 0:0x7000 "$project/bin/bank1.bin" "$flash/flash.bin" || fail "the gateway does not hold bank1.bin"
  cmp -n "$(stat -c %s "$project/bin/bank2.bin")" -i 0:0x80000 "$project/bin/bank2.bin" "$flash/flash.bin" ||
    fail "the gateway does not hold bank2.bin"
fi
kill "$sim_pid" 2>/dev/null
wait "$sim_pid" 2>/dev/null
finish
