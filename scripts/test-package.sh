#!/usr/bin/env bash
# The package test: makes the Debian package from an already built tree (CPack, no second build),
# lists and checks it, validates the desktop entry and the metainfo, unpacks it into a scratch
# root with dpkg-deb -x and runs the installed programs from there: fabricor-cli --version and a
# check of the demo project, a first start of the configurator (offscreen) that must create the
# user's folders in the user's data folder, and an update of a simulated gateway on loopback by
# the installed updater reading its job file from the user's data folder.
# Usage: scripts/test-package.sh BUILD_DIR VERSION
# Exit code 77 (a skip for CTest) when a tool it needs is missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
version="${2:?version}"

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/deps.sh installs it)"
    exit 77
  fi
done

scratch="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb="$("$root/scripts/make-deb.sh" "$build" "$scratch/out" | tail -n 1)"
[ -f "$deb" ] || fail "no package made"
echo "package: $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = "fabricor" ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
# The long description: its lines as written, none opened by a list separator of the build.
description="$(dpkg-deb -f "$deb" Description)"
grep -q "loads them over Ethernet" <<<"$description" || fail "the long description is missing"
if grep -q '^ *;' <<<"$description"; then fail "a line of the description starts with ';'"; fi
depends="$(dpkg-deb -f "$deb" Depends)"
echo "depends: $depends"
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libpugixml1v5 libarchive13 qt6-qpa-plugins \
           qt6-translations-l10n; do
  grep -q "$dep" <<<"$depends" || fail "the package does not depend on $dep"
done

dpkg-deb -c "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' >"$scratch/list"
for path in ./usr/bin/fabricor ./usr/bin/fabricor-cli ./usr/lib/fabricor/Ethernet_Update \
            ./usr/lib/fabricor/gateway-sim ./usr/share/fabricor/LANGUAGE/Italiano.lng \
            "./usr/share/fabricor/examples/Demo Plant/ParGen.xml" \
            ./usr/share/applications/org.fabricor.Fabricor.desktop \
            ./usr/share/metainfo/org.fabricor.Fabricor.metainfo.xml \
            ./usr/share/icons/hicolor/48x48/apps/org.fabricor.Fabricor.png \
            ./usr/share/icons/hicolor/256x256/apps/org.fabricor.Fabricor.png; do
  grep -qxF "$path" "$scratch/list" || fail "$path is not in the package"
done

dpkg-deb -x "$deb" "$scratch/root"
usr="$scratch/root/usr"
desktop-file-validate "$usr/share/applications/org.fabricor.Fabricor.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$usr/share/metainfo/org.fabricor.Fabricor.metainfo.xml" || fail "metainfo"
grep -q "^Icon=org.fabricor.Fabricor$" "$usr/share/applications/org.fabricor.Fabricor.desktop" || fail "icon name"

# The command-line twin, without any library path of the build.
unset LD_LIBRARY_PATH
[ "$("$usr/bin/fabricor-cli" --version)" = "fabricor-cli $version" ] || fail "fabricor-cli --version"
"$usr/bin/fabricor-cli" check "$usr/share/fabricor/examples/Demo Plant" || fail "check of the demo project"

# A first start of the installed configurator: the user's folders appear in the user's data folder,
# nothing beside the program.
home="$scratch/home"
data="$home/.local/share/fabricor"
mkdir -p "$home"
set +e
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen \
  timeout 5 "$usr/bin/fabricor" >"$scratch/gui.out" 2>&1
code=$?
set -e
[ "$code" -eq 124 ] || { cat "$scratch/gui.out" >&2; fail "the configurator ended with $code before it was stopped"; }
for folder in PROJECTS MASTER LANGUAGE; do
  [ -d "$data/$folder" ] || fail "$data/$folder was not created"
  [ ! -e "$usr/bin/$folder" ] || fail "$folder was created beside the installed program"
done

# The installed updater reads the job file from the user's data folder (its working directory)
# and loads the demo project's images into a simulated gateway on loopback.
project="$data/PROJECTS/Demo Plant"
cp -r "$usr/share/fabricor/examples/Demo Plant" "$project"
"$usr/bin/fabricor-cli" compile "$project" >/dev/null || fail "compile of the demo project"
device=127.0.0.9
flash="$scratch/flash"
cat >"$data/Ethernet_Update.xml" <<JOB
<Ethernet_Update><Version>1000</Version><Title>Package test</Title><IP_Address_Dev>$device</IP_Address_Dev><Application_Port>10000</Application_Port><Boot_Port>2008</Boot_Port><Boot_Port_Sec>2007</Boot_Port_Sec><Address_Protection>0x07800</Address_Protection><Protections><Protection>0x460</Protection></Protections><Operations>
<Operation><Ope_Protection_Enabled/><Ope_GoToBoot_Before>0</Ope_GoToBoot_Before><Ope_GoToApp_Before>0</Ope_GoToApp_Before><Ope_IP_Address/><Ope_Port>2008</Ope_Port><Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Erase_Memory>0</Ope_Erase_Memory><Ope_FileName>$project/bin/bank1.bin</Ope_FileName><Ope_Start_Address>0x07000</Ope_Start_Address><Ope_Memory_Type>0</Ope_Memory_Type><Ope_Bank_Type>2</Ope_Bank_Type><Ope_Read_Back>1</Ope_Read_Back><Ope_Write_CSS>0</Ope_Write_CSS><Ope_Address_CSS>0x07A00</Ope_Address_CSS><Ope_Command_CSS>0x02</Ope_Command_CSS><Ope_Write_Internal_Data>0</Ope_Write_Internal_Data><Ope_WID_Address>0x07810</Ope_WID_Address><Ope_WID_Command>0x02</Ope_WID_Command><Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data><Ope_GoToApp_After>0</Ope_GoToApp_After></Operation>
<Operation><Ope_Protection_Enabled/><Ope_GoToBoot_Before>0</Ope_GoToBoot_Before><Ope_GoToApp_Before>0</Ope_GoToApp_Before><Ope_IP_Address/><Ope_Port>2008</Ope_Port><Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Erase_Memory>0</Ope_Erase_Memory><Ope_FileName>$project/bin/bank2.bin</Ope_FileName><Ope_Start_Address>0x80000</Ope_Start_Address><Ope_Memory_Type>0</Ope_Memory_Type><Ope_Bank_Type>2</Ope_Bank_Type><Ope_Read_Back>1</Ope_Read_Back><Ope_Write_CSS>0</Ope_Write_CSS><Ope_Address_CSS>0x07A00</Ope_Address_CSS><Ope_Command_CSS>0x02</Ope_Command_CSS><Ope_Write_Internal_Data>0</Ope_Write_Internal_Data><Ope_WID_Address>0x07810</Ope_WID_Address><Ope_WID_Command>0x02</Ope_WID_Command><Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data><Ope_GoToApp_After>1</Ope_GoToApp_After></Operation>
</Operations></Ethernet_Update>
JOB
"$usr/lib/fabricor/gateway-sim" --address "$device" --flash "$flash" --timeout 60 >"$scratch/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -f "$flash/ready" ] && break; sleep 0.1; done
[ -f "$flash/ready" ] || { cat "$scratch/sim.out" >&2; fail "the simulated gateway did not start"; }
(cd "$data" && "$usr/lib/fabricor/Ethernet_Update" --reply-timeout-ms 200) >"$scratch/upd.out" 2>&1 ||
  { cat "$scratch/upd.out" >&2; fail "the installed updater failed"; }
grep -qF "Ethernet_Update: job $data/Ethernet_Update.xml" "$scratch/upd.out" || fail "the updater read another job file"
grep -q "Update done" "$scratch/upd.out" || fail "no update"
cmp -n 2048 -i 0:0x7000 "$project/bin/bank1.bin" "$flash/flash.bin" || fail "the gateway does not hold bank1.bin"
echo "package test passed: $(basename "$deb")"
