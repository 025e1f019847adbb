# Shared settings for the Windows cross-build scripts (sourced, not run).
# FABRICOR_WINDOWS_CACHE holds everything built once for mingw-w64: Qt, the small libraries, the toolchain file.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cache="${FABRICOR_WINDOWS_CACHE:-$HOME/.cache/fabricor-windows}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
jobs="${FABRICOR_WINDOWS_JOBS:-2}"
host=x86_64-w64-mingw32
deps_prefix="$cache/deps"     # pugixml, GoogleTest, Nettle, header-only libraries
qt_prefix="$cache/qt6-win64"  # Qt for Windows
toolchain="$cache/toolchain/mingw-w64.cmake"

note() { printf '== %s\n' "$*"; }

# Installs the named Debian packages when missing.
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  note "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# Copies the project's toolchain file into the cache: Qt records its path, so it must not move with the worktree.
install_toolchain() {
  mkdir -p "$(dirname "$toolchain")"
  if ! cmp -s "$root/cmake/mingw-w64-toolchain.cmake" "$toolchain"; then
    cp "$root/cmake/mingw-w64-toolchain.cmake" "$toolchain"
  fi
}

# Fetches a Debian source package into $cache/src/<name> through a private source list, leaving the
# system's own apt lists untouched. Prints the unpacked folder.
debian_source() {
  local pkg="$1"
  local apt_dir="$cache/apt" srcdir="$cache/src/$pkg"
  if [ ! -f "$srcdir/.fetched" ]; then
    mkdir -p "$apt_dir/lists/partial" "$srcdir"
    local uri suite
    uri="$(grep -hoE 'https?://[^ ]*debian/?$' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
             | head -1 || true)"
    uri="${uri:-http://deb.debian.org/debian}"
    suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    echo "deb-src $uri $suite main" >"$apt_dir/sources.list"
    local opts=(-o Dir::Etc::sourcelist="$apt_dir/sources.list" -o Dir::Etc::sourceparts=/nonexistent
                -o Dir::State::Lists="$apt_dir/lists" -o APT::Sandbox::User=root)
    if [ ! -f "$apt_dir/lists/.updated" ] || [ -n "$(find "$apt_dir/lists/.updated" -mmin +1440)" ]; then
      apt-get "${opts[@]}" update >&2
      touch "$apt_dir/lists/.updated"
    fi
    rm -rf "$srcdir" && mkdir -p "$srcdir"
    if ! (cd "$srcdir" && apt-get "${opts[@]}" source --download-only "$pkg" >&2 &&
            dpkg-source --skip-patches -x ./*.dsc tree >&2); then
      echo "Could not fetch Debian's source of $pkg from $uri" >&2
      rm -rf "$srcdir"
      return 1
    fi
    touch "$srcdir/.fetched"
  fi
  echo "$srcdir/tree"
}

# Applies the Debian security patches (debian/patches/cve*) in the series' order, once.
apply_cve_patches() {
  local tree="$1" p
  [ -f "$tree/.cve-applied" ] && return 0
  if [ -f "$tree/debian/patches/series" ]; then
    # The tree is unpacked without Debian's other patches (Debian-specific packaging changes); a patch found
    # already applied is skipped, so an interrupted run can go on.
    while read -r p; do
      case "$p" in cve*|CVE*) ;; *) continue ;; esac
      if patch -d "$tree" -p1 -R --dry-run -s -f <"$tree/debian/patches/$p" >/dev/null 2>&1; then
        continue # already applied
      fi
      note "Applying $p"
      patch -d "$tree" -p1 -s -f <"$tree/debian/patches/$p"
    done < <(grep -v '^#' "$tree/debian/patches/series")
  fi
  touch "$tree/.cve-applied"
}
