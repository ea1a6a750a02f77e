#!/usr/bin/env bash
# Runs a Windows test program in a Wine prefix of its own, kept between runs:
#   private_prefix.sh STATE_DIR program.exe [args...]
# The prefix's wineserver and display end with the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
state=$1; shift
trap '"$root/scripts/wine-stop.sh" "$state"' EXIT
"$root/scripts/wine-run.sh" "$state" "$@"
