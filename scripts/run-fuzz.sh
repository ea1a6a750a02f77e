#!/usr/bin/env bash
# A longer fuzzing run of each fuzz target (default 600 s each): the plug-in's message intake,
# the TIFF reader, the raw file-name parser and the device-change broadcast reader.
#   scripts/run-fuzz.sh [SECONDS] [TARGET...]     TARGET: intake, tiff, raw_name, device_broadcast (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build-trees.sh"
"$root/scripts/prereqs.sh"
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(intake tiff raw_name device_broadcast)
configure_native
for t in "${targets[@]}"; do
  cmake --build "$build/native" --target "${t}_fuzz" -j"$jobs"
  work="$build/fuzz-corpus/$t"
  mkdir -p "$work"
  "$build/native/fuzz/${t}_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    "$work" "$root/fuzz/corpus/$t"
done
