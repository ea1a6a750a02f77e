#!/usr/bin/env bash
# Draws the kit's icon, a white tooth on a blue sensor plate, with ImageMagick into an .ico file
# with 16, 32 and 48 pixel images (32-bit, alpha).
#   draw_icon.sh OUT.ico
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 256x256 xc:none \
  -fill '#1f5fa8' -draw "roundrectangle 8,8 247,247 40,40" \
  -fill white -stroke '#0d3a6e' -strokewidth 6 \
  -draw "path 'M 128,70 C 150,52 200,48 206,92 C 212,130 192,150 186,178 C 180,206 176,226 164,226
               C 150,226 148,190 140,170 C 136,160 120,160 116,170 C 108,190 106,226 92,226
               C 80,226 76,206 70,178 C 64,150 44,130 50,92 C 56,48 106,52 128,70 Z'" \
  "$work/icon256.png"
for size in 16 32 48; do
  convert "$work/icon256.png" -resize ${size}x${size} "$work/icon$size.png"
done
convert "$work/icon16.png" "$work/icon32.png" "$work/icon48.png" "ico:$out.new"
mv "$out.new" "$out"
