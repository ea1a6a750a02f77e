// The driver package's catalog, made by tests/signing/make_catalog.sh, read back with Windows'
// catalog functions and decoders: it names the INF by the hash Windows computes for it, with the
// flat-file subject type, its digest and its file name, and carries the OS and hardware
// attributes. (Wine's wintrust enumerates members but has no attribute look-up: the attributes
// are read from the decoded trust list.)
#include <gtest/gtest.h>
#include <windows.h>

#include <wincrypt.h>
// mscat.h needs wincrypt.h first.
#include <mscat.h>
#include <wintrust.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qx::signing_test {
namespace {

std::wstring Wide(const char* text) {
  std::wstring w;
  for (; *text; ++text) w += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return w;
}

// The INF's hash as Windows computes it for a catalog, and as a catalog's member tag.
std::vector<BYTE> InfHash() {
  HANDLE file = CreateFileA(QX_DRIVER_INF, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::vector<BYTE> hash(64);
  DWORD size = static_cast<DWORD>(hash.size());
  const BOOL ok = CryptCATAdminCalcHashFromFileHandle(file, &size, hash.data(), 0);
  CloseHandle(file);
  if (!ok) return {};
  hash.resize(size);
  return hash;
}

std::wstring Tag(const std::vector<BYTE>& hash) {
  std::wstring tag;
  for (BYTE b : hash) {
    wchar_t two[3];
    swprintf(two, 3, L"%02X", b);
    tag += two;
  }
  return tag;
}

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The catalog's certificate trust list as Windows decodes it, with the name-value attributes
// (CAT_NAMEVALUE) of the catalog and of its members.
struct TrustList {
  bool Decoded = false;
  std::string Usage;                      // the first subject usage
  std::vector<std::wstring> Attributes;   // "Tag=Value" of the catalog
  std::vector<std::wstring> MemberFiles;  // the "File" attribute of each member
};

std::vector<BYTE> FileBytes(const char* path) {
  std::vector<BYTE> bytes;
  if (FILE* f = fopen(path, "rb")) {
    BYTE buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
  }
  return bytes;
}

// Decodes `type` from `blob` with the system's decoders; empty when they refuse it.
std::vector<BYTE> Decode(LPCSTR type, const BYTE* data, DWORD size) {
  const DWORD encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
  DWORD needed = 0;
  if (!CryptDecodeObject(encoding, type, data, size, 0, nullptr, &needed)) return {};
  std::vector<BYTE> out(needed);
  if (!CryptDecodeObject(encoding, type, data, size, 0, out.data(), &needed)) return {};
  return out;
}

std::wstring NameValue(const BYTE* data, DWORD size) {
  const auto decoded = Decode(CAT_NAMEVALUE_OBJID, data, size);
  if (decoded.empty()) return L"(undecodable)";
  const auto* nv = reinterpret_cast<const CAT_NAMEVALUE*>(decoded.data());
  std::wstring value(reinterpret_cast<const wchar_t*>(nv->Value.pbData), nv->Value.cbData / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return std::wstring(nv->pwszTag) + L"=" + value;
}

TrustList ReadTrustList() {
  TrustList list;
  const auto file = FileBytes(QX_DRIVER_CAT);
  HCRYPTMSG msg = CryptMsgOpenToDecode(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, 0, 0, nullptr, nullptr);
  if (!msg) return list;
  DWORD size = 0;
  std::vector<BYTE> content;
  if (CryptMsgUpdate(msg, file.data(), static_cast<DWORD>(file.size()), TRUE) &&
      CryptMsgGetParam(msg, CMSG_CONTENT_PARAM, 0, nullptr, &size)) {
    content.resize(size);
    if (!CryptMsgGetParam(msg, CMSG_CONTENT_PARAM, 0, content.data(), &size)) content.clear();
  }
  CryptMsgClose(msg);
  const auto decoded = Decode(PKCS_CTL, content.data(), static_cast<DWORD>(content.size()));
  if (decoded.empty()) return list;
  const auto* ctl = reinterpret_cast<const CTL_INFO*>(decoded.data());
  list.Decoded = true;
  if (ctl->SubjectUsage.cUsageIdentifier > 0) list.Usage = ctl->SubjectUsage.rgpszUsageIdentifier[0];
  for (DWORD i = 0; i < ctl->cExtension; ++i) {
    if (std::string(ctl->rgExtension[i].pszObjId) == CAT_NAMEVALUE_OBJID)
      list.Attributes.push_back(NameValue(ctl->rgExtension[i].Value.pbData, ctl->rgExtension[i].Value.cbData));
  }
  for (DWORD e = 0; e < ctl->cCTLEntry; ++e) {
    const CTL_ENTRY& entry = ctl->rgCTLEntry[e];
    for (DWORD a = 0; a < entry.cAttribute; ++a) {
      const CRYPT_ATTRIBUTE& attr = entry.rgAttribute[a];
      if (std::string(attr.pszObjId) == CAT_NAMEVALUE_OBJID && attr.cValue == 1)
        list.MemberFiles.push_back(NameValue(attr.rgValue[0].pbData, attr.rgValue[0].cbData));
    }
  }
  return list;
}

TEST(Catalog, NamesTheInfByTheHashWindowsComputesForIt) {
  const auto hash = InfHash();
  ASSERT_EQ(hash.size(), 20u);  // SHA-1, as in a catalog of version 1
  std::wstring path = Wide(QX_DRIVER_CAT);
  HANDLE catalog = CryptCATOpen(path.data(), CRYPTCAT_OPEN_EXISTING, 0, 0, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING);
  ASSERT_NE(catalog, INVALID_HANDLE_VALUE) << GetLastError();
  // The member's information and indirect data decode (a member lacking either is skipped), its
  // digest is the INF's hash, its subject the flat-file type; it is the only member.
  int members = 0;
  for (CRYPTCATMEMBER* member = CryptCATEnumerateMember(catalog, nullptr); member;
       member = CryptCATEnumerateMember(catalog, member)) {
    ++members;
    EXPECT_EQ(Narrow(member->pwszReferenceTag), Narrow(Tag(hash)));
    const GUID flatFile = {0xDE351A42, 0x8E59, 0x11D0, {0x8C, 0x47, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};
    EXPECT_TRUE(IsEqualGUID(member->gSubjectType, flatFile));
    EXPECT_EQ(member->dwCertVersion, 512u);
    ASSERT_NE(member->pIndirectData, nullptr);
    const auto& digest = member->pIndirectData->Digest;
    ASSERT_EQ(digest.cbData, hash.size());
    EXPECT_EQ(memcmp(digest.pbData, hash.data(), hash.size()), 0);
  }
  EXPECT_EQ(members, 1);
  CryptCATClose(catalog);
}

TEST(Catalog, CarriesTheInfsNameTheSystemsAndTheSensorsHardwareId) {
  const auto list = ReadTrustList();
  ASSERT_TRUE(list.Decoded);
  EXPECT_EQ(list.Usage, "1.3.6.1.4.1.311.12.1.1");  // a catalog list
  ASSERT_EQ(list.MemberFiles.size(), 1u);
  EXPECT_EQ(Narrow(list.MemberFiles[0]), "File=qrt4400x.inf");
  std::string attributes;
  for (const auto& a : list.Attributes) attributes += Narrow(a) + ";";
  EXPECT_EQ(attributes, std::string("OSAttr=2:6.1,2:6.2,2:6.3,2:10.0;HWID1=") + QX_SENSOR_HWID_LOWER + ";");
}

}  // namespace
}  // namespace qx::signing_test
