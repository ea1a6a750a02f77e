#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when something is missing.
# Quiet when everything is already there. Safe to run any number of times.
set -euo pipefail

need_i386=(wine32:i386 unixodbc:i386 libsqliteodbc:i386)
# Build, cross-compilers, the formatter (scripts/format.sh), Wine (both halves: the tests run in a
# 64-bit prefix, where our 32-bit programs run under WOW64, and the setup test in a 32-bit one
# too) and the test display:
need=(cmake make g++ clang clang-format libclang-rt-14-dev mingw-w64 g++-mingw-w64-i686 mingw-w64-tools wine wine64 xvfb xauth googletest libgtest-dev
      # independent readers of our TIFF images and screenshots turned into PNG, the installer
      # compiler, the HTML help compiler; the code signing (Authenticode) and its test certificate;
      # the SDK's docs as HTML:
      libtiff-dev libtiff-tools imagemagick nsis fp-utils osslsigncode openssl cmark-gfm)

missing=()
for p in "${need[@]}" "${need_i386[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
