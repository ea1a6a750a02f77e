#!/usr/bin/env bash
# Runs a Windows test program in a Wine prefix of its own, made anew for each run:
#   fresh_prefix.sh STATE_DIR program.exe [args...]
# QX_WINE_ARCH chooses a 64-bit (default) or a 32-bit Windows, as for wine-run.sh.
# wine-run.sh gives the prefix an empty AeDebug debugger, so a program that crashes ends with its
# exception code instead of being held by winedbg. The prefix's wineserver and display end
# with the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
state=$1; shift
"$root/scripts/wine-stop.sh" "$state"
rm -rf "$state"
trap '"$root/scripts/wine-stop.sh" "$state"' EXIT
run="$root/scripts/wine-run.sh"
"$run" "$state" "$@"
