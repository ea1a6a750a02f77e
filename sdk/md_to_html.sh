#!/usr/bin/env bash
# One page of the kit's documentation as HTML for the SDK folder: GitHub-flavoured Markdown
# (tables) through cmark-gfm, links between the pages turned from .md to .html.
#   md_to_html.sh CMARK_GFM IN.md OUT.html
set -euo pipefail
cmark=$1
in=$2
out=$3
title=$(sed -n '1s/^# *//p' "$in")
{
  printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%s</title>\n' "$title"
  printf '<style>body{font-family:sans-serif;max-width:60em;margin:1em auto}'
  printf 'table{border-collapse:collapse}td,th{border:1px solid #999;padding:2px 6px}'
  printf 'code,pre{background:#f4f4f4}</style></head><body>\n'
  sed -E 's/\]\(([A-Za-z0-9_.-]+)\.md(#[^)]*)?\)/](\1.html\2)/g' "$in" | "$cmark" -e table
  printf '</body></html>\n'
} >"$out.new"
mv "$out.new" "$out"
