#!/usr/bin/env bash
# Runs a Windows program under Wine for the build and the tests.
#   wine-run.sh STATE_DIR program.exe [args...]
# STATE_DIR (inside the build tree) holds a private Wine prefix and, when no X display is set,
# the virtual display this wrapper starts. The first call sets both up; later calls reuse them,
# and one persistent wineserver serves the whole run. scripts/wine-stop.sh ends them.
set -euo pipefail

state=$(mkdir -p "$1" && cd "$1" && pwd); shift
export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

start_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${QX_OWN_DISPLAY:-}" ]; then return; fi
  if [ -f "$state/display" ] && kill -0 "$(cat "$state/xvfb.pid" 2>/dev/null)" 2>/dev/null; then
    export DISPLAY=":$(cat "$state/display")"; return
  fi
  local fifo="$state/displayfd"
  rm -f "$fifo"; mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 9>&- </dev/null >/dev/null 2>&1 &
  echo $! > "$state/xvfb.pid"
  local n; read -r -t 30 n < "$fifo" || { echo "wine-run: Xvfb did not start" >&2; exit 97; }
  rm -f "$fifo"
  echo "$n" > "$state/display"
  export DISPLAY=":$n"
}

start_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    setsid wineboot -i 9>&- </dev/null >/dev/null 2>&1 || true
  fi
  # One wineserver for the whole run; it stays until wine-stop.sh.
  setsid wineserver -p 9>&- </dev/null >/dev/null 2>&1 || true
}

(
  flock 9
  start_display
  [ -n "${DISPLAY:-}" ] && echo "$DISPLAY" > "$state/display.current"
  start_wine
) 9>"$state/lock"
export DISPLAY="$(cat "$state/display.current" 2>/dev/null || echo "${DISPLAY:-}")"

exec wine "$@"
