#!/usr/bin/env bash
# A longer fuzzing run of the plug-in's message intake (default 600 s).
#   scripts/run-fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QX_BUILD_DIR:-$root/build}
"$root/scripts/prereqs.sh"
cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build/native" --target intake_fuzz -j"$(nproc)"
work="$build/fuzz-corpus"
mkdir -p "$work"
"$build/native/fuzz/intake_fuzz" -max_total_time="${1:-600}" -max_len=4096 -print_final_stats=1 \
  "$work" "$root/fuzz/corpus/intake"
