#!/usr/bin/env bash
# Builds both trees and runs every test: the native unit tests (with sanitizers), then the
# Windows tests under Wine. Installs what is missing first.
#   QX_BUILD_DIR  where the build trees go (default: build/ in the checkout)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QX_BUILD_DIR:-$root/build}
jobs=$(nproc)

"$root/scripts/prereqs.sh"

cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build/native" -j"$jobs"

cmake -S "$root" -B "$build/win32" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" >/dev/null
cmake --build "$build/win32" -j"$jobs"

trap '"$root/scripts/wine-stop.sh" "$build/win32/wine"' EXIT
echo "== native tests"
ctest --test-dir "$build/native" --output-on-failure -j"$jobs"
echo "== Windows tests (Wine)"
ctest --test-dir "$build/win32" --output-on-failure
