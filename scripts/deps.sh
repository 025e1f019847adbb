#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when they are missing.
# Usage: scripts/deps.sh [--core | --fuzz | --windows]
#   --core: only what the Qt-free core needs; --fuzz: the core plus clang and its fuzzing runtime;
#   --windows: the core plus the mingw-w64 cross compilers, Wine and NSIS (scripts/test-windows.sh)
set -euo pipefail

packages=(build-essential cmake ninja-build ccache pkg-config clang-format libpugixml-dev libicu-dev libcli11-dev
          libgtest-dev libgmock-dev libbenchmark-dev iproute2 nlohmann-json3-dev nettle-dev libarchive-dev
          knxd knxd-tools util-linux
          python3) # python3: the layering check (scripts/check-layers.py)
if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 wine wine64 nsis zip dpkg-dev
             patch xz-utils m4 googletest unicode-data)
elif [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
elif [ "${1:-}" != "--core" ]; then
  packages+=(qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6opengl6-dev libgl-dev
             fonts-dejavu-core
             qt6-translations-l10n # Qt's own texts (dialog buttons) in the user's language
             dpkg-dev file binutils desktop-file-utils appstream) # the package and its test
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
