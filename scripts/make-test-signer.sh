#!/usr/bin/env bash
# Makes a throw-away code-signing certificate for the build and the tests, so that the signing
# step runs on every build: a test root (ca.pem) and a signer it issued (signer.p12, PKCS#12,
# password in signer.pass). Never for a release: a release signs with the maker's certificate
# (QX_SIGN_CERT, docs/installer.md).
#   make-test-signer.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
rm -f ca.key ca.pem signer.key signer.csr signer.pem signer.p12 signer.pass signer.ext
umask 077
subject="/C=SE/O=Quendrix AB test signing (not trusted)"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -keyout ca.key -out ca.pem \
  -subj "$subject/CN=QX test root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -keyout signer.key -out signer.csr \
  -subj "$subject/CN=QX test signer" 2>/dev/null
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
  "extendedKeyUsage=codeSigning" >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -sha256 -days 3650 \
  -extfile signer.ext -out signer.pem 2>/dev/null
printf 'qx-test-only' >signer.pass
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 \
  -passout file:signer.pass
rm -f signer.csr signer.ext ca.srl
