#!/usr/bin/env bash
# Builds the Windows tree and runs the benchmarks under Wine; prints their figures: the plug-in
# command round trip and the host-link operation round trip, each against a bare WM_COPYDATA echo,
# the frame correction and the image enhancement against plain copies. Then the native tree's
# TIFF encoder against libtiff.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build-trees.sh"
"$root/scripts/prereqs.sh"
configure_win32
cmake --build "$build/win32" --target roundtrip_bench link_bench tkr_bench enhance_bench finishing_bench capture_bench \
  -j"$jobs"
trap '"$root/scripts/wine-stop.sh" "$build/win32/wine"' EXIT
"$root/scripts/wine-run.sh" "$build/win32/wine" "$build/win32/bin/roundtrip_bench.exe"
"$root/scripts/wine-run.sh" "$build/win32/wine" "$build/win32/bin/link_bench.exe"
"$root/scripts/wine-run.sh" "$build/win32/wine" "$build/win32/bin/tkr_bench.exe"
"$root/scripts/wine-run.sh" "$build/win32/wine" "$build/win32/bin/enhance_bench.exe"
"$root/scripts/wine-run.sh" "$build/win32/wine" "$build/win32/bin/finishing_bench.exe"
"$root/scripts/wine-run.sh" "$build/win32/wine" "$build/win32/bin/capture_bench.exe"
configure_native
cmake --build "$build/native" --target tiff_bench -j"$jobs"
"$build/native/bench/tiff_bench"
