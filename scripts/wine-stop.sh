#!/usr/bin/env bash
# Ends the wineserver and the virtual display that wine-run.sh started for STATE_DIR.
set -u
state="$1"
[ -d "$state" ] || exit 0
# Wine takes only an absolute prefix path; the README's commands give a relative one.
state=$(cd "$state" && pwd)
# Ends the server and its processes, and waits until it is gone, so that a run started right
# after this one does not meet a server on its way out.
WINEPREFIX="$state/prefix" wineserver -k 2>/dev/null || true
WINEPREFIX="$state/prefix" timeout 30 wineserver -w 2>/dev/null || true
if [ -f "$state/xvfb.pid" ]; then
  kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
  rm -f "$state/xvfb.pid" "$state/display" "$state/display.current"
fi
exit 0
