#!/usr/bin/env bash
# Builds the small libraries the Qt-free core and its tests need for 64-bit Windows into
# $FABRICOR_WINDOWS_CACHE/deps, from Debian's sources: pugixml, Nettle, zlib and libarchive (source
# packages; libarchive static, reading zip archives with Nettle's crypto and zlib only), GoogleTest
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
  # Chained: called as `cmake_lib ... || fail`, the function runs without `set -e`.
  cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps_prefix" -DCMAKE_INSTALL_LIBDIR=lib "$@" >>"$log" 2>&1 &&
    cmake --build "$b" --parallel "$jobs" >>"$log" 2>&1 &&
    cmake --install "$b" >>"$log" 2>&1 || return 1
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

if [ ! -f "$(done_stamp zlib)" ]; then
  note "zlib for Windows"
  tree="$(debian_source zlib)"
  apply_cve_patches "$tree"
  b="$cache/build-zlib"
  rm -rf "$b" && cp -r "$tree" "$b"
  # The static library alone: Debian's source carries no makefile for MinGW, and zlib's own files
  # build with no configuration.
  (cd "$b" && for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
        inftrees trees uncompr zutil; do
      $host-gcc-posix -O2 -D_LARGEFILE64_SOURCE=1 -c "$f.c" -o "$f.o" || exit 1
    done &&
    $host-gcc-ar-posix rcs libz.a ./*.o &&
    install -m 644 libz.a "$deps_prefix/lib/" && install -m 644 zlib.h zconf.h "$deps_prefix/include/" &&
    version="$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' zlib.h)" &&
    printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: zlib\nDescription: zlib compression library\nVersion: %s\nLibs: -L${libdir} -lz\nCflags: -I${includedir}\n' \
      "$deps_prefix" "$version" >"$deps_prefix/lib/pkgconfig/zlib.pc") >>"$log" 2>&1 || fail zlib
  rm -rf "$b"
  touch "$(done_stamp zlib)"
fi

if [ ! -f "$(done_stamp libarchive)" ]; then
  [ -f "$(done_stamp nettle)" ] && [ -f "$(done_stamp zlib)" ] || fail "libarchive (Nettle and zlib first)"
  note "libarchive for Windows"
  tree="$(debian_source libarchive)"
  apply_cve_patches "$tree"
  # Zip reading with Nettle's AES and HMAC and zlib's inflate; every other library and the programs
  # off (Windows' own CNG crypto too, so the same code decrypts on both systems).
  cmake_lib libarchive "$tree" -DBUILD_SHARED_LIBS=OFF -DENABLE_NETTLE=ON -DENABLE_CNG=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_ZLIB=ON -DENABLE_BZip2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_LZ4=OFF \
    -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_WIN32_XMLLITE=OFF \
    -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF -DENABLE_LIBGCC=OFF -DENABLE_ICONV=OFF -DENABLE_ACL=OFF \
    -DENABLE_XATTR=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_UNZIP=OFF -DENABLE_TEST=OFF \
    -DENABLE_WERROR=OFF -DPOSIX_REGEX_LIB=NONE -DZLIB_ROOT="$deps_prefix" -DCMAKE_PREFIX_PATH="$deps_prefix" ||
    fail libarchive
  # Only the static library is used: the shared one the source's CMake makes anyway goes, and the
  # static one takes the name libarchive.pc links ("-larchive").
  rm -f "$deps_prefix/lib/libarchive.dll.a" "$deps_prefix/bin/libarchive.dll"
  mv -f "$deps_prefix/lib/libarchive_static.a" "$deps_prefix/lib/libarchive.a" || fail libarchive
  touch "$(done_stamp libarchive)"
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
