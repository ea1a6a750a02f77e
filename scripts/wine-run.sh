#!/usr/bin/env bash
# Runs a Windows program under Wine for the build and the tests.
#   wine-run.sh STATE_DIR program.exe [args...]
# STATE_DIR (inside the build tree) holds a private Wine prefix and, when no X display is set,
# the virtual display this wrapper starts. The first call sets both up; later calls reuse them,
# and one persistent wineserver serves the whole run. scripts/wine-stop.sh ends them.
#   QX_WINE_ARCH  the prefix's Windows: win64 (default), a 64-bit Windows on which our 32-bit
#                 programs run under WOW64, as on practices' machines; or win32, a 32-bit Windows.
#                 A prefix made for the other one is made anew.
# The launcher is `wine`: it starts a 32-bit program under WOW64 and, for a bare name, the
# 32-bit system program (`cscript`, `regsvr32`, `reg` from syswow64), as a 32-bit caller gets
# on Windows.
set -euo pipefail

state=$(mkdir -p "$1" && cd "$1" && pwd); shift
export WINEPREFIX="$state/prefix"
export WINEARCH=${QX_WINE_ARCH:-win64}
case "$WINEARCH" in
  win32 | win64) ;;
  *) echo "wine-run: QX_WINE_ARCH must be win32 or win64, not '$WINEARCH'" >&2; exit 2 ;;
esac
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# Runs a command with no inherited descriptors beyond 0-2 (pointed at /dev/null) and, when
# given, KEEP. Wine's helper processes and the display outlive the program that started them:
# an inherited pipe would make ctest wait for them. With --background the command is not waited
# for, and no shell stays behind holding descriptors.
detached() {
  local background=0
  if [ "$1" = --background ]; then background=1; shift; fi
  local keep=$1; shift
  close_and_run() {
    local fd
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      if [ "$fd" -gt 2 ] && [ "$fd" != "$keep" ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
    done
    exec setsid "$@"
  }
  if [ "$background" = 1 ]; then
    ( close_and_run "$@" ) </dev/null >/dev/null 2>&1 &
  else
    ( close_and_run "$@" ) </dev/null >/dev/null 2>&1
  fi
}

start_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${QX_OWN_DISPLAY:-}" ]; then return; fi
  if [ -f "$state/display" ] && kill -0 "$(cat "$state/xvfb.pid" 2>/dev/null)" 2>/dev/null; then
    export DISPLAY=":$(cat "$state/display")"; return
  fi
  local numberfile="$state/displayfd"
  : > "$numberfile"
  detached --background 3 Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberfile"
  echo $! > "$state/xvfb.pid"
  local n=""
  for _ in $(seq 300); do
    n=$(head -n 1 "$numberfile" 2>/dev/null || true)
    [ -n "$n" ] && break
    sleep 0.1
  done
  [ -n "$n" ] || { echo "wine-run: Xvfb did not start" >&2; exit 97; }
  echo "$n" > "$state/display"
  export DISPLAY=":$n"
}

# The architecture of the prefix that exists: a 64-bit one has syswow64 from its first boot on.
prefix_arch() {
  if [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then echo win64
  elif [ -d "$WINEPREFIX/drive_c/windows/system32" ]; then echo win32
  fi
}

start_wine() {
  local found
  found=$(prefix_arch)
  if [ -n "$found" ] && [ "$found" != "$WINEARCH" ]; then
    echo "wine-run: $WINEPREFIX is $found; making it anew as $WINEARCH" >&2
    wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    detached none wineboot -i || true
  fi
  # One wineserver for the whole run; it stays until wine-stop.sh.
  detached none wineserver -p || true
  # A program that crashes must end with its exception code instead of starting the debugger,
  # which would hold it (and a test waiting for it) for ever.
  # The key has a 32-bit and a 64-bit view on 64-bit Windows: both get it (on 32-bit Windows the
  # two are one). The marker lives in the prefix: a prefix made anew gets the setting again.
  if [ ! -f "$WINEPREFIX/.qx-aedebug" ]; then
    local view
    for view in /reg:32 /reg:64; do
      detached none wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /t REG_SZ /d '' /f "$view" || return 0
    done
    touch "$WINEPREFIX/.qx-aedebug"
  fi
}

(
  flock 9
  start_display
  [ -n "${DISPLAY:-}" ] && echo "$DISPLAY" > "$state/display.current"
  start_wine
) 9>"$state/lock"
export DISPLAY="$(cat "$state/display.current" 2>/dev/null || echo "${DISPLAY:-}")"

# Wine's helper processes (the desktop, services) can start as children of this program and
# outlive it. They must not hold the caller's pipes, or a test runner would wait for them: the
# program writes to files that are shown as they grow, and this wrapper ends with the program.
out=$(mktemp "$state/stdout.XXXXXX")
err=$(mktemp "$state/stderr.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
wine "$@" <&0 >"$out" 2>"$err" &
program=$!
trap 'kill "$program" 2>/dev/null; exit 143' TERM INT
tail -n +1 -f --pid="$program" "$out" &
out_viewer=$!
tail -n +1 -f --pid="$program" "$err" >&2 &
err_viewer=$!
rc=0
wait "$program" || rc=$?
wait "$out_viewer" "$err_viewer" 2>/dev/null || true
exit "$rc"
