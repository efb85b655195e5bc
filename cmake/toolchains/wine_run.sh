#!/bin/sh
# Runs one Windows test program under wine. On a loaded machine wine has now and then failed to
# start a program at all: a failing status and not a line of output, not even wine's own report
# of a fault. Such a start is tried again, twice at most. A program that printed anything, or
# succeeded, is reported as it ran.
#   wine_run.sh <wine loader> <program> [arguments...]
loader=$1
shift
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
attempt=1
while :; do
  "$loader" "$@" >"$out" 2>&1
  status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ "$attempt" -ge 3 ]; then break; fi
  echo "wine_run.sh: $1 did not start (status $status, no output); starting it again" >&2
  attempt=$((attempt + 1))
done
cat "$out"
exit "$status"
