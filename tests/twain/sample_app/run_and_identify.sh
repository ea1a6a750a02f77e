#!/usr/bin/env bash
# Runs the sample application test in its Wine prefix, then has ImageMagick read every image the
# test saw saved. The test saves into IMAGES (QX_SAMPLE_IMAGES in its environment) and leaves the
# list in IMAGES/identify.txt, one image a line: "WIDTH HEIGHT BITS PATH" (PATH as Wine names it,
# on drive Z:).
#   run_and_identify.sh STATE_DIR IMAGES program.exe [args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
state=$1 images=$2; shift 2
list="$images/identify.txt"
rm -rf "$images"
mkdir -p "$images"
export QX_SAMPLE_IMAGES="Z:$images"
rc=0
"$root/tests/twain/private_prefix.sh" "$state" "$@" || rc=$?
if [ ! -s "$list" ]; then
  echo "identify: the test listed no saved image"
  exit 1
fi
while read -r width height bits path; do
  path=${path%$'\r'}
  path=${path#Z:}
  path=${path//\\//}
  if ! got=$(identify -format '%w %h %z' "$path" 2>&1); then
    echo "identify: cannot read $path: $got"
    rc=1
  elif [ "$got" != "$width $height $bits" ]; then
    echo "identify: $path is $got, expected $width $height $bits"
    rc=1
  else
    echo "identify: $path $got"
  fi
done < "$list"
exit "$rc"
