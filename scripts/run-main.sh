#!/usr/bin/env bash
# The main job: builds the kit, starts the plug-in and the reference host, runs a host session
# (enumerate, initialise, information, capabilities, sensor count and information, a settings
# string, shut down) and prints each record as it arrives, then the plug-in's trace lines. No
# sensor can be attached here, so the plug-in runs with the simulated sensor; it has a Wine prefix
# of its own, so the tests' prefix never sees that setting.
# Installs what is missing first.
#   QX_BUILD_DIR  where the build trees go (default: build/ in the checkout)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build-trees.sh"

"$root/scripts/prereqs.sh"
configure_win32
cmake --build "$build/win32" --target QRT4400XPlugin qxhost traceview -j"$jobs" >/dev/null

state="$build/win32/wine-main"
bin="$build/win32/bin"
run() { "$root/scripts/wine-run.sh" "$state" "$@"; }
trap '"$root/scripts/wine-stop.sh" "$state"' EXIT

run reg add 'HKLM\SOFTWARE\Quendrix AB\Plugins\QRT4400X Plugin\Options' /v Simulate /d 1 /f /reg:32 >/dev/null

# The trace viewer must be listening before the plug-in opens its trace channel.
trace="$build/main-trace.txt"
: > "$trace.err"
run "$bin/traceview.exe" --timeout 60000 --until "clsPlugin: Class_Terminate" > "$trace" 2> "$trace.err" &
viewer=$!
for _ in $(seq 300); do grep -q listening "$trace.err" && break; sleep 0.1; done

echo "== host session (reference host <-> plug-in)"
run "$bin/QRT4400XPlugin.exe" &
status=0
run "$bin/qxhost.exe" --session || status=$?
wait "$viewer" || true
echo "== plug-in trace"
cat "$trace"
exit "$status"
