# Sourced by the build scripts, not run.

# quietly COMMAND...: runs COMMAND with its output held back. On success the
# output goes; on failure it is shown on standard error, with the command, and
# the command's status is returned.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    cat "$log" >&2
    echo "failed with status $status: $*" >&2
  fi
  rm -f "$log"
  return "$status"
}
