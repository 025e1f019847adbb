#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says (no file is changed).
# Usage: scripts/check-format.sh   (exit 1 and the differences when a file is not formatted)
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format is missing (scripts/deps.sh installs it)" >&2
  exit 1
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
[ ${#files[@]} -eq 0 ] && exit 0
printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format --dry-run --Werror
echo "Formatting: ${#files[@]} files checked"
