#!/usr/bin/env bash
# Makes the Windows setup program and the portable zip on Debian 12:
#   build-windows/package/Fabricor-<version>-setup.exe and Fabricor-<version>-portable.zip.
# Installs what is missing, builds Qt for Windows once into $FABRICOR_WINDOWS_CACHE (default
# ~/.cache/fabricor-windows) and reuses it after, builds the mingw libraries, cross-builds fabricor.exe,
# fabricor-cli.exe, Ethernet_Update.exe and gateway-sim.exe, gathers the DLLs they need, and ends with a
# smoke test of the installed program under Wine and Xvfb (FABRICOR_WINDOWS_SMOKE=0 leaves it out).
# Prints the setup program's path last.
set -euo pipefail
source "$(dirname "$0")/windows/common.sh"
started=$(date +%s)
out="$root/build-windows"
mkdir -p "$out"

need_packages g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 wine wine64 nsis zip imagemagick \
  cmake ninja-build pkg-config python3 xvfb xdotool x11-utils x11-xkb-utils tesseract-ocr qt6-translations-l10n
"$root/scripts/windows/build-qt.sh"
"$root/scripts/windows/build-deps.sh"
install_toolchain

version="$(sed -n 's/^project(Fabricor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
build="$out/app"
note "Cross-building Fabricor $version for Windows"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DCMAKE_PREFIX_PATH="$qt_prefix" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$out/app-configure.log" 2>&1 ||
  { tail -40 "$out/app-configure.log" >&2; exit 1; }
cmake --build "$build" --parallel "$jobs" --target fabricor fabricor-cli Ethernet_Update gateway-sim

note "Gathering the program folder"
stage="$out/stage/Fabricor"
rm -rf "$out/stage" && mkdir -p "$stage"
for exe in fabricor fabricor-cli Ethernet_Update gateway-sim; do
  cp "$build/bin/$exe.exe" "$stage/"
done
cp -r "$root/resources/LANGUAGE" "$stage/LANGUAGE"
mkdir -p "$stage/examples" && cp -r "$root/examples/Demo Plant" "$stage/examples/"
cp "$root/README.md" "$stage/"
convert "$root/packaging/icons/fabricor-256.png" -define icon:auto-resize=256,128,64,48,32,16 "$stage/fabricor.ico"
for plugin in platforms/qwindows styles/qwindowsvistastyle imageformats/qico imageformats/qjpeg \
              imageformats/qgif tls/qschannelbackend; do
  if [ -f "$qt_prefix/plugins/$plugin.dll" ]; then
    mkdir -p "$stage/$(dirname "$plugin")"
    cp "$qt_prefix/plugins/$plugin.dll" "$stage/$plugin.dll"
  fi
done
[ -f "$stage/platforms/qwindows.dll" ] || { echo "The qwindows platform plugin is missing in $qt_prefix" >&2; exit 1; }
printf '[Paths]\nPrefix = .\nPlugins = .\n' >"$stage/qt.conf"
# Qt's own texts (the buttons of message and file dialogs) for the languages the program knows: the
# .qm files are the same on every platform, so Debian's are shipped; qt.conf's prefix makes Qt look
# for them in translations\ beside the program.
mkdir -p "$stage/translations"
for code in it de fr es; do
  qm="/usr/share/qt6/translations/qtbase_$code.qm"
  [ -f "$qm" ] || { echo "$qm is missing (Debian package qt6-translations-l10n)" >&2; exit 1; }
  cp "$qm" "$stage/translations/"
done

# The DLLs the programs and plugins import, found in Qt's and the mingw runtime's folders, until
# nothing new turns up (system DLLs are Windows' own and are not shipped).
search=("$qt_prefix/bin" "$(dirname "$($host-g++-posix -print-file-name=libstdc++-6.dll)")"
        "$(dirname "$($host-gcc-posix -print-file-name=libwinpthread-1.dll)")" "$deps_prefix/bin")
while :; do
  added=0
  while read -r dll; do
    [ -f "$stage/$dll" ] && continue
    for dir in "${search[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$stage/"
        added=1
        break
      fi
    done
  done < <(find "$stage" -name '*.exe' -o -name '*.dll' | xargs -d '\n' $host-objdump -p 2>/dev/null |
             sed -n 's/^\s*DLL Name: //p' | sort -u)
  [ $added -eq 0 ] && break
done
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec $host-strip --strip-unneeded {} +

note "Making the setup program and the portable zip"
package="$out/package"
mkdir -p "$package"
setup="$package/Fabricor-$version-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$stage/fabricor.ico" -DOUTFILE="$setup" \
  "$root/packaging/windows/fabricor.nsi"
zipfile="$package/Fabricor-$version-portable.zip"
rm -f "$zipfile"
(cd "$out/stage" && rm -rf "Fabricor-$version" && cp -r Fabricor "Fabricor-$version" &&
   zip -qr "$zipfile" "Fabricor-$version" && rm -rf "Fabricor-$version")

if [ "${FABRICOR_WINDOWS_SMOKE:-1}" != "0" ]; then
  "$root/scripts/windows/smoke-gui.sh" "$setup"
fi
note "Done in $(($(date +%s) - started)) s; portable copy: $zipfile"
echo "$setup"
