#!/usr/bin/env bash
# The main job: builds the kit, starts the plug-in and the reference host, and runs a real
# acquisition: the host's session (enumerate, initialise, information, capabilities, which arm
# the one sensor, sensor count and information), a simulated X-ray exposure, the finished image
# arriving at the host as a TIFF file and confirmed with ImageStored, the sensor armed again,
# shut-down. Each record is printed as it arrives, then the plug-in's trace lines, then where the
# image is and what an independent reader (ImageMagick) says of it; a PNG preview is left
# beside it. No sensor can be attached here, so the plug-in runs with the simulated sensor, in a
# Wine prefix of its own so the tests' prefix never sees that setting.
# Installs what is missing first.
#   QX_BUILD_DIR  where the build trees go (default: build/ in the checkout)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build-trees.sh"

"$root/scripts/prereqs.sh"
configure_win32
cmake --build "$build/win32" --target QRT4400XPlugin qxhost traceview TKRUSBSim -j"$jobs" >/dev/null

state="$build/win32/wine-main"
bin="$build/win32/bin"
run() { "$root/scripts/wine-run.sh" "$state" "$@"; }
trap '"$root/scripts/wine-stop.sh" "$state"' EXIT

run reg add 'HKLM\SOFTWARE\Quendrix AB\Plugins\QRT4400X Plugin\Options' /v Simulate /d 1 /f /reg:32 >/dev/null

images="$build/main-images"
rm -rf "$images"
mkdir -p "$images"
images_windows="Z:$(echo "$images" | tr '/' '\\')"

# The trace viewer must be listening before the plug-in opens its trace channel.
trace="$build/main-trace.txt"
: > "$trace.err"
run "$bin/traceview.exe" --timeout 60000 --until "clsPlugin: Class_Terminate" > "$trace" 2> "$trace.err" &
viewer=$!
for _ in $(seq 300); do grep -q listening "$trace.err" && break; sleep 0.1; done

echo "== acquisition (reference host <-> plug-in with the simulated sensor)"
run "$bin/QRT4400XPlugin.exe" &
status=0
run "$bin/qxhost.exe" --timeout 60000 --images "$images_windows" \
  -e enumerate -e init -e "expect status status=16" \
  -e "cmd GetInformation" -e "expect info" \
  -e "cmd GetCapabilities" -e "expect caps" \
  -e "cmd GetSensorCount" -e "expect count" \
  -e "cmd GetSensorInformation 1" -e "expect sensorinfo" \
  -e "expect status status=64" \
  -e "print -- the patient bites on the sensor; an X-ray exposure --" \
  -e "sim expose 4001" \
  -e "expect image" \
  -e "expect status status=64" \
  -e shutdown -e "expect status status=0" -e expect-exit || status=$?
wait "$viewer" || true
echo "== plug-in trace"
cat "$trace"

echo "== the image at the host"
tiff=$(ls "$images"/*.tif 2>/dev/null | head -n 1 || true)
if [ -z "$tiff" ]; then
  echo "no image arrived"
  exit 1
fi
echo "$tiff"
identify -format '%f: %w x %h pixels, %z bits, %[colorspace], resolution %x x %y %U, created %[tiff:timestamp] by %[tiff:software]\n' "$tiff" 2>/dev/null ||
  identify "$tiff"
preview="${tiff%.tif}.png"
convert "$tiff" -resize 600x600 "$preview"
echo "preview: $preview"
exit "$status"
