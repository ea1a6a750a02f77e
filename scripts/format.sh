#!/usr/bin/env bash
# Formats every C++ source of the tree with the repository's .clang-format.
#   format.sh          rewrite the files
#   format.sh --check  only report files that differ (exit 1 when any does)
set -euo pipefail
cd "$(dirname "$0")/.."
# The TWAIN peers' header is third-party and stays as it came.
mapfile -t files < <(git ls-files '*.cpp' '*.h' ':!tests/twain/peers')
if [ "${1:-}" = --check ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
