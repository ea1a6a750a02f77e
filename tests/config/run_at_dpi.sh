#!/usr/bin/env bash
# Runs a Windows test program under Wine on a screen of DPI dots per inch, in a prefix of its
# own (STATE_DIR, not the prefix of the other tests, whose screen stays at 96 dpi). The program
# learns the resolution it should see from QX_EXPECT_DPI. The prefix is kept for the next run;
# its wineserver and display end with this one.
#   run_at_dpi.sh STATE_DIR DPI program.exe [args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
state=$1
dpi=$2
shift 2
case $dpi in '' | *[!0-9]*) echo "run_at_dpi: bad dpi '$dpi'" >&2; exit 2 ;; esac
trap '"$root/scripts/wine-stop.sh" "$state"' EXIT
run="$root/scripts/wine-run.sh"
"$run" "$state" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
QX_EXPECT_DPI=$dpi "$run" "$state" "$@"
