#!/usr/bin/env bash
# Ends the wineserver and the virtual display that wine-run.sh started for STATE_DIR.
set -u
state="$1"
[ -d "$state" ] || exit 0
WINEPREFIX="$state/prefix" wineserver -k 2>/dev/null || true
if [ -f "$state/xvfb.pid" ]; then
  kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
  rm -f "$state/xvfb.pid" "$state/display" "$state/display.current"
fi
exit 0
