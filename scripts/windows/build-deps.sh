#!/usr/bin/env bash
# Builds the small libraries the Qt-free core and its tests need for 64-bit Windows into
# $FABRICOR_WINDOWS_CACHE/deps, from Debian's sources: pugixml and Nettle (source packages), GoogleTest
# (/usr/src/googletest), and the header-only CLI11 and nlohmann-json as Debian ships them. Each library has its
# own stamp, so a finished one is reused and an interrupted run goes on. Takes a minute or two on a fresh cache.
set -euo pipefail
source "$(dirname "$0")/common.sh"

need_packages dpkg-dev g++-mingw-w64-x86-64-posix mingw-w64-tools cmake ninja-build pkg-config patch xz-utils m4 \
  googletest libcli11-dev nlohmann-json3-dev
install_toolchain
mkdir -p "$deps_prefix/include" "$deps_prefix/lib/pkgconfig"
log="$cache/deps-build.log"

done_stamp() { echo "$deps_prefix/.done-$1"; }

cmake_lib() { # name source-dir extra-args...
  local name="$1" src="$2"
  shift 2
  local b="$cache/build-$name"
  rm -rf "$b"
  cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps_prefix" -DCMAKE_INSTALL_LIBDIR=lib "$@" >>"$log" 2>&1
  cmake --build "$b" --parallel "$jobs" >>"$log" 2>&1
  cmake --install "$b" >>"$log" 2>&1
  rm -rf "$b"
}

fail() {
  echo "Building $1 for Windows failed; the end of $log:" >&2
  tail -20 "$log" >&2
  exit 1
}

if [ ! -f "$(done_stamp pugixml)" ]; then
  note "pugixml for Windows"
  tree="$(debian_source pugixml)"
  apply_cve_patches "$tree"
  cmake_lib pugixml "$tree" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF || fail pugixml
  touch "$(done_stamp pugixml)"
fi

if [ ! -f "$(done_stamp googletest)" ]; then
  note "GoogleTest for Windows"
  cmake_lib googletest /usr/src/googletest -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF || fail googletest
  touch "$(done_stamp googletest)"
fi

if [ ! -f "$(done_stamp nettle)" ]; then
  note "Nettle for Windows"
  tree="$(debian_source nettle)"
  apply_cve_patches "$tree"
  b="$cache/build-nettle"
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$tree/configure" --host=$host --prefix="$deps_prefix" --libdir="$deps_prefix/lib" \
      CC=$host-gcc-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix \
      --disable-public-key --disable-documentation --disable-openssl --enable-static --disable-shared &&
    make -j "$jobs" && make install) >>"$log" 2>&1 || fail nettle
  rm -rf "$b"
  touch "$(done_stamp nettle)"
fi

if [ ! -f "$(done_stamp headers)" ]; then
  note "CLI11 and nlohmann-json headers"
  rm -rf "$deps_prefix/include/CLI" "$deps_prefix/include/nlohmann" "$deps_prefix/share/cmake/CLI11"
  cp -r /usr/include/CLI /usr/include/nlohmann "$deps_prefix/include/"
  mkdir -p "$deps_prefix/share/cmake"
  cp -r /usr/share/cmake/CLI11 "$deps_prefix/share/cmake/"
  touch "$(done_stamp headers)"
fi
note "Windows libraries ready in $deps_prefix"
