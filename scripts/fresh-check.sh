#!/usr/bin/env bash
# A new Debian 12 machine, made up for the README's two commands: a throwaway root made with
# debootstrap (minbase, from the same package mirror apt uses here), a clean clone of this repository's
# committed HEAD copied in, and there, as a newcomer would run them:
#   1. the test command, scripts/test.sh, in full;
#   2. the start command, scripts/start.sh, with the program told to exit at its first paint
#      (FABRICOR_STARTUP_PROBE=exit, QT_QPA_PLATFORM=offscreen): it must print "shown" and end well.
# A package that only this machine has (installed by hand, pulled in by another project) is missing
# there, so a test or the start that relies on it fails. Run it before resolving any change that adds
# a dependency. Not part of .ci/run (it makes a whole system and builds everything from nothing).
# Ends with one line: "fresh-check: PASS (N min)" or "fresh-check: FAIL (N min): what failed".
#
# Usage: scripts/fresh-check.sh [--quick] [--keep] [--ccache DIR]
#   --quick       the test command's main suite only (scripts/test.sh --quick)
#   --keep        leave the root in place afterwards (its path is printed)
#   --ccache DIR  compile through this ccache folder (bound into the root), so a second check does not
#                 build everything again; the packages are still the root's own
# Needs root (debootstrap, chroot and mounts). The root goes to $FABRICOR_FRESH_DIR (default: a new
# folder under /var/tmp); logs go to build-fresh/ in this repository.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
started=$(date +%s)
quick="" keep=0 ccache_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick="--quick" ;;
    --keep) keep=1 ;;
    --ccache) ccache_dir="$(realpath -m "$2")"; shift ;;
    *) echo "usage: $0 [--quick] [--keep] [--ccache DIR]" >&2; exit 2 ;;
  esac
  shift
done

logs="$root/build-fresh"
mkdir -p "$logs"
failures=()
target=""
mounted=()

finish() {
  local minutes
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[$i]}" 2>/dev/null || true
  done
  if [ -n "$target" ] && [ -d "$target" ]; then
    if [ "$keep" -eq 1 ]; then
      echo "The root stays in $target"
    else
      rm -rf --one-file-system "$target"
    fi
  fi
  minutes=$(awk "BEGIN { printf \"%.1f\", ($(date +%s) - $started) / 60 }")
  if [ ${#failures[@]} -eq 0 ]; then
    echo "fresh-check: PASS (${minutes} min)"
    exit 0
  fi
  echo "fresh-check: FAIL (${minutes} min): ${failures[*]}"
  exit 1
}
trap finish EXIT
step() { printf '== %s (%s)\n' "$*" "$(date +%H:%M:%S)"; }

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check needs root (debootstrap, chroot, mounts)" >&2
  failures+=("not root")
  exit 1
fi
if ! command -v debootstrap >/dev/null; then
  step "Installing debootstrap"
  { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap; } \
    >"$logs/debootstrap-install.log" 2>&1 || { failures+=("installing debootstrap"); exit 1; }
fi

# The mirrors apt uses here: the main archive and the security archive.
sources="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null)"
mirror="$(grep -oE 'https?://[^ ]*/debian/?( |$)' <<<"$sources" | head -1 | tr -d ' ')"
security="$(grep -oE 'https?://[^ ]*/debian-security/?( |$)' <<<"$sources" | head -1 | tr -d ' ')"
mirror="${mirror:-http://deb.debian.org/debian}"
security="${security:-http://deb.debian.org/debian-security}"

target="${FABRICOR_FRESH_DIR:-$(mktemp -d /var/tmp/fabricor-fresh.XXXXXX)}"
step "Making a Debian 12 root in $target from $mirror"
if ! debootstrap --variant=minbase bookworm "$target" "$mirror" >"$logs/debootstrap.log" 2>&1; then
  tail -20 "$logs/debootstrap.log" >&2
  failures+=("debootstrap")
  exit 1
fi
cat >"$target/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$target/etc/resolv.conf" 2>/dev/null || true

bind() { # what where [mount options...]
  local where="$target$2"
  mkdir -p "$where"
  mount "${@:3}" "$1" "$where" && mounted+=("$where")
}
bind proc /proc -t proc
bind sysfs /sys -t sysfs
bind /dev /dev --bind
bind devpts /dev/pts -t devpts -o newinstance,ptmxmode=0666
bind tmpfs /dev/shm -t tmpfs
bind tmpfs /run -t tmpfs
if [ -n "$ccache_dir" ]; then
  mkdir -p "$ccache_dir"
  bind "$ccache_dir" /var/cache/fresh-ccache --bind
fi

step "Copying a clean clone of $(git -C "$root" rev-parse --short HEAD)"
git clone -q --no-hardlinks "$root" "$target/work/fabricor" || { failures+=("clone"); exit 1; }
# The description and the shared test files stand beside the clone, as on CI.
if [ -d "$root/../shared" ]; then
  cp -r "$root/../shared" "$target/work/shared"
  chmod -R a-w "$target/work/shared"
fi

# Runs a command in the root as a newcomer's root shell would: a plain environment, C.UTF-8.
in_root() {
  local env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb)
  # Paths relative to the root folder and no working folder in the hash, as this machine's ccache may be
  # set up, so the objects compiled here match.
  [ -n "$ccache_dir" ] && env+=(CCACHE_DIR=/var/cache/fresh-ccache CCACHE_BASEDIR=/ CCACHE_NOHASHDIR=1)
  chroot "$target" /usr/bin/env -i "${env[@]}" /bin/bash -c "cd /work/fabricor && $1"
}

step "The test command: scripts/test.sh $quick (log: $logs/test.log)"
if in_root "scripts/test.sh $quick" >"$logs/test.log" 2>&1; then
  tail -n 8 "$logs/test.log"
else
  grep -E "FAILED|Failed|Error|error:|tests passed|tests failed|Unable to locate" "$logs/test.log" | tail -n 30 >&2
  failures+=("test command")
fi

step "The start command: scripts/start.sh, to the first paint (log: $logs/start.log)"
if in_root "FABRICOR_STARTUP_PROBE=exit QT_QPA_PLATFORM=offscreen timeout 1800 scripts/start.sh" \
     >"$logs/start.log" 2>&1 && grep -qx "shown" "$logs/start.log"; then
  echo "   the configurator started and painted its window"
else
  tail -n 20 "$logs/start.log" >&2
  failures+=("start command")
fi
