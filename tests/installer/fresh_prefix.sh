#!/usr/bin/env bash
# Runs a Windows test program in a Wine prefix of its own, made anew for each run:
#   fresh_prefix.sh STATE_DIR program.exe [args...]
# The prefix gets an AeDebug debugger that starts nothing, so a program that crashes ends with
# its exception code instead of being held by winedbg. The prefix's wineserver and display end
# with the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
state=$1; shift
"$root/scripts/wine-stop.sh" "$state"
rm -rf "$state"
trap '"$root/scripts/wine-stop.sh" "$state"' EXIT
run="$root/scripts/wine-run.sh"
aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
"$run" "$state" reg add "$aedebug" /v Debugger /d "cmd.exe /c rem %ld %ld" /f >/dev/null
"$run" "$state" reg add "$aedebug" /v Auto /d 1 /f >/dev/null
"$run" "$state" "$@"
