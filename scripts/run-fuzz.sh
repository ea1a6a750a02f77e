#!/usr/bin/env bash
# A longer fuzzing run of each fuzz target (default 600 s each): the plug-in's message intake,
# the TIFF reader, the raw file-name parser, the device-change broadcast reader, the language-file
# reader, the settings' INI and registry texts, QXLink's reply handling and the simulated sensor's
# command parser.
#   scripts/run-fuzz.sh [SECONDS] [TARGET...]     TARGET: intake, tiff, raw_name, device_broadcast, language,
#                                                 settings_text, link_reply, sim_command (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build-trees.sh"
"$root/scripts/prereqs.sh"
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(intake tiff raw_name device_broadcast language settings_text link_reply sim_command)
configure_native
for t in "${targets[@]}"; do
  cmake --build "$build/native" --target "${t}_fuzz" -j"$jobs"
  work="$build/fuzz-corpus/$t"
  mkdir -p "$work"
  "$build/native/fuzz/${t}_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    "$work" "$root/fuzz/corpus/$t"
done
