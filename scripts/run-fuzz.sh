#!/usr/bin/env bash
# A longer fuzzing run of the plug-in's message intake (default 600 s).
#   scripts/run-fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build-trees.sh"
"$root/scripts/prereqs.sh"
configure_native
cmake --build "$build/native" --target intake_fuzz -j"$jobs"
work="$build/fuzz-corpus"
mkdir -p "$work"
"$build/native/fuzz/intake_fuzz" -max_total_time="${1:-600}" -max_len=4096 -print_final_stats=1 \
  "$work" "$root/fuzz/corpus/intake"
