#!/usr/bin/env bash
# Builds Qt 6 (qtbase; the program lists serial ports from the registry there, so no qtserialport) for
# 64-bit Windows from Debian's source package into
# $FABRICOR_WINDOWS_CACHE/qt6-win64 (default ~/.cache/fabricor-windows). A finished build is reused (stamp file);
# an interrupted one goes on where it stopped. The full log is in $cache/qt-build.log.
set -euo pipefail
source "$(dirname "$0")/common.sh"

stamp="$qt_prefix/.fabricor-qt-done"
if [ -f "$stamp" ]; then
  note "Qt for Windows: reusing $qt_prefix"
  exit 0
fi

need_packages dpkg-dev g++-mingw-w64-x86-64-posix mingw-w64-tools cmake ninja-build qt6-base-dev qt6-base-dev-tools \
  patch xz-utils

host_qt="$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/[+-].*//')"
install_toolchain
log="$cache/qt-build.log"
started=$(date +%s)

tree="$(debian_source qt6-base)"
version="$(sed -n 's/^Version: \([0-9.]*\).*/\1/p' "$tree/../"*.dsc | head -1)"
if [ "$host_qt" != "$version" ]; then
  echo "The host Qt is $host_qt but the source is $version; both must be the same version." >&2
  exit 1
fi
apply_cve_patches "$tree"

# Two guards the Windows platform plugin needs with Debian's tree:
# - the +dfsg tarball has no src/3rdparty/wintab, so the Wintab tablet backend is built only when its header is
#   there (Windows' own pointer/pen input stays);
# - QWindowsDirectWriteFontDatabase exists only with direct2d, so the plugin uses it only then.
plugin="$tree/src/plugins/platforms/windows"
if [ ! -f "$tree/.fabricor-guards" ]; then
  python3 - "$plugin" <<'PY'
import pathlib, re, sys
d = pathlib.Path(sys.argv[1])
cm = d / "CMakeLists.txt"
s = cm.read_text()
old = "qt_internal_extend_target(QWindowsIntegrationPlugin CONDITION QT_FEATURE_tabletevent\n"
assert old in s, "tablet block not found"
s = s.replace(old,
    'if(EXISTS "${QtBase_SOURCE_DIR}/src/3rdparty/wintab/wintab.h")\n'
    '    set(QWINDOWS_HAVE_WINTAB ON)\nelse()\n    set(QWINDOWS_HAVE_WINTAB OFF)\nendif()\n'
    "qt_internal_extend_target(QWindowsIntegrationPlugin CONDITION QT_FEATURE_tabletevent AND QWINDOWS_HAVE_WINTAB\n"
    "    DEFINES\n        QWINDOWS_HAVE_WINTAB\n", 1)
cm.write_text(s)
ctx = d / "qwindowscontext.cpp"
s = ctx.read_text()
assert "QT_CONFIG(tabletevent)" in s
ctx.write_text(s.replace("QT_CONFIG(tabletevent)", "QT_CONFIG(tabletevent) && defined(QWINDOWS_HAVE_WINTAB)"))
ph = d / "qwindowspointerhandler.cpp"
s = ph.read_text()
old = '#if QT_CONFIG(tabletevent)\n#  include "qwindowstabletsupport.h"'
assert old in s
ph.write_text(s.replace(old, '#if QT_CONFIG(tabletevent) && defined(QWINDOWS_HAVE_WINTAB)\n#  include "qwindowstabletsupport.h"'))
integ = d / "qwindowsintegration.cpp"
s = integ.read_text()
assert s.count("#if QT_CONFIG(directwrite3)") == 2
integ.write_text(s.replace("#if QT_CONFIG(directwrite3)", "#if QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)"))
PY
  touch "$tree/.fabricor-guards"
fi
# The Direct2D variant of the plugin compiles the same sources, its Wintab backend included: the same guard.
if [ ! -f "$tree/.fabricor-guards-direct2d" ]; then
  python3 - "$tree/src/plugins/platforms/direct2d/CMakeLists.txt" <<'PY'
import pathlib, sys
cm = pathlib.Path(sys.argv[1])
s = cm.read_text()
old = "qt_internal_extend_target(QWindowsDirect2DIntegrationPlugin CONDITION QT_FEATURE_tabletevent\n"
assert old in s, "Direct2D tablet block not found"
s = s.replace(old,
    'if(EXISTS "${QtBase_SOURCE_DIR}/src/3rdparty/wintab/wintab.h")\n'
    '    set(QWINDOWS_D2D_HAVE_WINTAB ON)\nelse()\n    set(QWINDOWS_D2D_HAVE_WINTAB OFF)\nendif()\n'
    "qt_internal_extend_target(QWindowsDirect2DIntegrationPlugin CONDITION QT_FEATURE_tabletevent AND QWINDOWS_D2D_HAVE_WINTAB\n"
    "    DEFINES\n        QWINDOWS_HAVE_WINTAB\n", 1)
cm.write_text(s)
PY
  touch "$tree/.fabricor-guards-direct2d"
fi

build="$cache/build-qtbase"
mkdir -p "$build"
if [ ! -f "$build/build.ninja" ]; then
  note "Configuring qtbase for Windows (log: $log)"
  (cd "$build" && "$tree/configure" -prefix "$qt_prefix" -release -shared -xplatform win32-g++ \
      -device-option CROSS_COMPILE=$host- -qt-host-path /usr -nomake tests -nomake examples \
      -no-dbus -no-opengl -no-icu -no-openssl -schannel -no-feature-sql -no-feature-printsupport \
      -no-feature-concurrent -no-feature-xml -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz \
      -qt-doubleconversion -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DFEATURE_system_zlib=OFF \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >>"$log" 2>&1 || {
    tail -30 "$log" >&2
    rm -f "$build/build.ninja"
    exit 1
  }
fi
note "Building qtbase for Windows with $jobs jobs (about an hour of CPU on first run; log: $log)"
# ninja's progress lines ([n/total]) go to the log; a line every 50 steps goes to the terminal.
set +e
NINJA_STATUS="[%f/%t %es] " ninja -C "$build" -j "$jobs" 2>&1 | tee -a "$log" |
  awk '/^\[[0-9]+\/[0-9]+/ { split(substr($1, 2), a, "/"); if (a[1] % 50 == 0 || a[1] == a[2]) { print "   " $1 " " $2; fflush() } }
       /FAILED|error:/ { print; fflush() }'
rc=${PIPESTATUS[0]}
set -e
if [ "$rc" -ne 0 ]; then
  echo "The Qt build failed; see $log" >&2
  exit 1
fi
ninja -C "$build" install >>"$log" 2>&1

echo "$(($(date +%s) - started))" >"$qt_prefix/.fabricor-qt-seconds"
touch "$stamp"
rm -rf "$build" # 1.1 GB of objects; the installed Qt is all the builds need
note "Qt for Windows ready in $qt_prefix ($(($(date +%s) - started)) s)"
