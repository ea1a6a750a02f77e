#!/usr/bin/env bash
# Builds the Windows tree and runs the benchmarks under Wine; prints their figures: the plug-in
# command round trip and the host-link operation round trip, each against a bare WM_COPYDATA echo,
# the frame correction and the image enhancement against plain copies, the sensor component's
# arming and detection against creating a thread, the finishing of one image
# against a raw read and copy, ActivateCapture and an exposure to the image at the host against
# the echo. Then the native tree's TIFF encoder against libtiff. The benchmarks run in a Wine
# prefix of their own: the settings they write never reach the tests' prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build-trees.sh"
"$root/scripts/prereqs.sh"
configure_win32
cmake --build "$build/win32" --target roundtrip_bench link_bench tkr_bench sensor_bench enhance_bench finishing_bench capture_bench \
  -j"$jobs"
state="$build/win32/wine-bench"
trap '"$root/scripts/wine-stop.sh" "$state"' EXIT
for bench in roundtrip_bench link_bench tkr_bench sensor_bench enhance_bench finishing_bench capture_bench; do
  "$root/scripts/wine-run.sh" "$state" "$build/win32/bin/$bench.exe"
done
configure_native
cmake --build "$build/native" --target tiff_bench -j"$jobs"
"$build/native/bench/tiff_bench"
