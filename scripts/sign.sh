#!/usr/bin/env bash
# Signs a Windows program, library, setup program or driver catalog (Authenticode, SHA-256) with
# osslsigncode, in place.
#   sign.sh TEST_SIGNER_DIR FILE [COPY]
#
# The certificate: QX_SIGN_CERT, a PKCS#12 file, with its password in QX_SIGN_PASS (read from
# the environment, never written to the build tree or the command line). Without QX_SIGN_CERT the
# build's throw-away test signer in TEST_SIGNER_DIR (scripts/make-test-signer.sh) signs, so the
# step runs on every build. QX_SIGN_TIMESTAMP: an RFC 3161 timestamp server's address; a
# release sets it (a signature with a timestamp stays valid after the certificate expires).
# COPY: also copy the signed file there (the build keeps the setup's uninstaller for its tests).
set -euo pipefail

signer_dir=$1
file=$2
copy=${3:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "${QX_SIGN_CERT:-}" ]; then
  cert=$QX_SIGN_CERT
  (umask 077; printf '%s' "${QX_SIGN_PASS:-}" >"$work/pass")
  pass=$work/pass
else
  cert=$signer_dir/signer.p12
  pass=$signer_dir/signer.pass
fi
args=(sign -pkcs12 "$cert" -readpass "$pass" -h sha256 -n "QRT4400X Plugin")
if [ -n "${QX_SIGN_TIMESTAMP:-}" ]; then
  args+=(-ts "$QX_SIGN_TIMESTAMP")
fi
if ! osslsigncode "${args[@]}" -in "$file" -out "$work/signed" >"$work/log" 2>&1; then
  cat "$work/log" >&2
  echo "sign.sh: could not sign $file with $cert" >&2
  exit 1
fi
# Keep the file's own inode and permissions: copy the signed bytes over it.
cat "$work/signed" >"$file"
if [ -n "$copy" ]; then
  cp "$file" "$copy"
fi
