#!/usr/bin/env bash
# Makes a signed catalog for the sensor's driver package, as a release does with inf2cat and
# signtool on Windows: a certificate trust list (szOID_CTL) naming the INF by its SHA-1 hash,
# with the catalog's OS and hardware attributes, in a signed PKCS #7 message. Made here with
# openssl (the list and its unsigned PKCS #7 message written from a template with asn1parse
# -genconf) and signed with osslsigncode by the build's test signer; the tests read it back
# with Windows' catalog functions.
#   make_catalog.sh INF HARDWARE_ID SIGNER_DIR OUT.cat
set -euo pipefail
inf=$1
hwid=$2
signer=$3
out=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# UTF-16LE hex of a text, with its terminating zero when $2 is "z".
utf16hex() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -d ' \n'; [ "${2:-}" = z ] && printf '0000'; }

# A CAT_NAMEVALUE section of the template: a tag, the flags inf2cat writes (name-value, a
# text, added to the member or catalog), and the value as UTF-16 text.
name_value() {
  printf '[%s]\ntag=BMPSTRING:%s\nflags=INTEGER:0x10010001\nvalue=FORMAT:HEX,OCTETSTRING:%s\n' "$1" "$2" "$(utf16hex "$3" z)"
}

hash=$(sha1sum "$inf" | cut -d' ' -f1 | tr a-f A-F)
name=$(basename "$inf" | tr A-Z a-z)
list_id=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
now=$(date -u +%y%m%d%H%M%SZ)
hwid_lower=$(printf '%s' "$hwid" | tr A-Z a-z)

cat >"$work/ctl.cnf" <<CNF
asn1=SEQUENCE:content_info
[content_info]
type=OID:pkcs7-signedData
content=EXPLICIT:0,SEQUENCE:signed_data
[signed_data]
version=INTEGER:1
digestAlgorithms=SET:no_algorithms
contentInfo=SEQUENCE:ctl_content
signerInfos=SET:no_signers
[no_algorithms]
[no_signers]
[ctl_content]
type=OID:1.3.6.1.4.1.311.10.1
content=EXPLICIT:0,SEQUENCE:ctl
[ctl]
usage=SEQUENCE:usage
listId=FORMAT:HEX,OCTETSTRING:$list_id
thisUpdate=UTCTIME:$now
algorithm=SEQUENCE:member_alg
subjects=SEQUENCE:subjects
extensions=EXPLICIT:0,SEQUENCE:extensions
[usage]
catalogList=OID:1.3.6.1.4.1.311.12.1.1
[member_alg]
catalogListMember=OID:1.3.6.1.4.1.311.12.1.2
parameters=NULL
[subjects]
inf=SEQUENCE:inf_subject
[inf_subject]
tag=FORMAT:HEX,OCTETSTRING:$(utf16hex "$hash")
attributes=SET:inf_attributes
[inf_attributes]
file=SEQUENCE:inf_file
memberInfo=SEQUENCE:inf_member_info
indirectData=SEQUENCE:inf_indirect
[inf_file]
type=OID:1.3.6.1.4.1.311.12.2.1
values=SET:inf_file_values
[inf_file_values]
value=SEQUENCE:inf_file_value
$(name_value inf_file_value File "$name")
[inf_member_info]
type=OID:1.3.6.1.4.1.311.12.2.2
values=SET:inf_member_info_values
[inf_member_info_values]
value=SEQUENCE:inf_member_info_value
[inf_member_info_value]
subjectGuid=BMPSTRING:{DE351A42-8E59-11D0-8C47-00C04FC295EE}
certVersion=INTEGER:512
[inf_indirect]
type=OID:1.3.6.1.4.1.311.2.1.4
values=SET:inf_indirect_values
[inf_indirect_values]
value=SEQUENCE:inf_indirect_value
[inf_indirect_value]
data=SEQUENCE:inf_indirect_data
digest=SEQUENCE:inf_digest
[inf_indirect_data]
type=OID:1.3.6.1.4.1.311.2.1.25
value=EXPLICIT:2C,IMPLICIT:0,BMPSTRING:<<<Obsolete>>>
[inf_digest]
algorithm=SEQUENCE:sha1
digest=FORMAT:HEX,OCTETSTRING:$hash
[sha1]
algorithm=OID:sha1
parameters=NULL
[extensions]
osAttr=SEQUENCE:os_attr
hwid=SEQUENCE:hwid_attr
[os_attr]
type=OID:1.3.6.1.4.1.311.12.2.1
value=OCTWRAP,SEQUENCE:os_attr_value
$(name_value os_attr_value OSAttr "2:6.1,2:6.2,2:6.3,2:10.0")
[hwid_attr]
type=OID:1.3.6.1.4.1.311.12.2.1
value=OCTWRAP,SEQUENCE:hwid_attr_value
$(name_value hwid_attr_value HWID1 "$hwid_lower")
CNF

openssl asn1parse -genconf "$work/ctl.cnf" -out "$work/unsigned.cat" >/dev/null
# osslsigncode signs the catalog as it signs the binaries (scripts/sign.sh's way, the test
# signer's certificate).
osslsigncode sign -pkcs12 "$signer/signer.p12" -readpass "$signer/signer.pass" -h sha256 \
  -in "$work/unsigned.cat" -out "$out.new" >/dev/null
mv "$out.new" "$out"
