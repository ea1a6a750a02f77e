#!/usr/bin/env bash
# Every file the setup program ships signed is signed, and its signature holds against the root
# that issued the build's signer: the build's throw-away test root, or QX_SIGN_CA (the root of
# the maker's certificate) when the build signed with QX_SIGN_CERT. A root that issued nothing
# here must not vouch for them: the check reads the chain, not only the signature.
#   verify_signatures.sh TEST_SIGNER_DIR WORK_DIR FILE...
set -uo pipefail
signer_dir=$1
work=$2
shift 2
ca=${QX_SIGN_CA:-$signer_dir/ca.pem}
if [ -n "${QX_SIGN_CERT:-}" ] && [ -z "${QX_SIGN_CA:-}" ]; then
  echo "the build signed with QX_SIGN_CERT: set QX_SIGN_CA to its root to check the signatures" >&2
  exit 1
fi

# A stranger: a root of its own that signed nothing.
rm -rf "$work" && mkdir -p "$work"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 1 -keyout "$work/stranger.key" \
  -out "$work/stranger.pem" -subj "/CN=stranger" 2>/dev/null || { echo "openssl failed" >&2; exit 1; }

failures=0
for file in "$@"; do
  name=$(basename "$file")
  if [ ! -f "$file" ]; then
    echo "FAIL $name: missing"; failures=$((failures + 1)); continue
  fi
  if ! osslsigncode verify -CAfile "$ca" -in "$file" >"$work/verify.log" 2>&1; then
    echo "FAIL $name: no valid signature from $ca"; sed 's/^/    /' "$work/verify.log"
    failures=$((failures + 1)); continue
  fi
  if ! grep -q "Message digest algorithm: SHA256" "$work/verify.log"; then
    echo "FAIL $name: not signed with SHA-256"; failures=$((failures + 1)); continue
  fi
  if osslsigncode verify -CAfile "$work/stranger.pem" -in "$file" >/dev/null 2>&1; then
    echo "FAIL $name: a root that issued nothing vouches for it"; failures=$((failures + 1)); continue
  fi
  echo "ok   $name"
done
[ "$failures" -eq 0 ]
