# Stage timing for the test scripts (sourced, not run): `stage NAME COMMAND...` runs the command,
# prints its duration, and records "NAME: passed|FAILED (N s)" for `stage_summary`.
# Returns the command's exit code.
stage_lines=()
stage() {
  local name="$1" started rc seconds
  shift
  started=$(date +%s)
  printf '\n== %s (started %s)\n' "$name" "$(date +%H:%M:%S)"
  "$@"
  rc=$?
  seconds=$(($(date +%s) - started))
  if [ $rc -eq 0 ]; then
    stage_lines+=("$(printf '%-28s passed   %5d s' "$name:" "$seconds")")
  else
    stage_lines+=("$(printf '%-28s FAILED   %5d s' "$name:" "$seconds")")
  fi
  printf -- '-- %s: %s in %d s\n' "$name" "$([ $rc -eq 0 ] && echo passed || echo FAILED)" "$seconds"
  return $rc
}
stage_summary() {
  local line
  for line in "${stage_lines[@]}"; do
    echo "$line"
  done
}
