#!/usr/bin/env bash
# Builds the Windows tree and runs the benchmarks under Wine; prints their figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QX_BUILD_DIR:-$root/build}
"$root/scripts/prereqs.sh"
cmake -S "$root" -B "$build/win32" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" >/dev/null
cmake --build "$build/win32" --target roundtrip_bench -j"$(nproc)"
trap '"$root/scripts/wine-stop.sh" "$build/win32/wine"' EXIT
"$root/scripts/wine-run.sh" "$build/win32/wine" "$build/win32/bin/roundtrip_bench.exe"
