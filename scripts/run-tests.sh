#!/usr/bin/env bash
# Builds both trees and runs every test: the native unit tests (with sanitizers), then the
# Windows tests under Wine. Installs what is missing first.
#   QX_BUILD_DIR  where the build trees go (default: build/ in the checkout)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build-trees.sh"

"$root/scripts/prereqs.sh"

configure_native
cmake --build "$build/native" -j"$jobs"

configure_win32
cmake --build "$build/win32" -j"$jobs"

trap '"$root/scripts/wine-stop.sh" "$build/win32/wine"' EXIT
echo "== native tests"
ctest --test-dir "$build/native" --output-on-failure -j"$jobs"
echo "== Windows tests (Wine)"
ctest --test-dir "$build/win32" --output-on-failure
