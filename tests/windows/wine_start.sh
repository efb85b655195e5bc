#!/bin/sh
# Starts the one wine server that every Windows test program of a run shares, then makes the
# prefix (the first time: slow) or brings it up to date, with the 64-bit loader so that the prefix
# runs the programs of both processors.
#   wine_start.sh <wineserver> <wine64>      (WINEPREFIX set by the caller)
# The server and wine's services outlive this step, so none of them may keep its output open:
# CTest reads that to its end.
set -e
wineserver=$1
wine64=$2
log="$WINEPREFIX.log"
mkdir -p "$WINEPREFIX"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p </dev/null >/dev/null 2>&1
if ! WINEARCH=win64 "$wine64" wineboot -i </dev/null >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
