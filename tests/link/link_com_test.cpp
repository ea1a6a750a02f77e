// QXLink.dll as a registered COM server, called early-bound through _Appl.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include "QXLink.h"
#include "common/win/com_handles.h"
#include "link/link_results.h"
#include "tests/link/link_test_support.h"

using qx::win::ComApartment;
using qx::win::ComPtr;
using qx::win::UniqueBstr;
using namespace qx::link::test;

namespace {

struct Bstr {
  explicit Bstr(const wchar_t* text = L"") : b(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(b); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  std::wstring Text() const { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
  BSTR b;
};

ComPtr<_Appl> CreateAppl() {
  ComPtr<_Appl> appl;
  EXPECT_EQ(CoCreateInstance(CLSID_Appl, nullptr, CLSCTX_INPROC_SERVER, IID__Appl, appl.PutVoid()), S_OK);
  return appl;
}

}  // namespace

TEST(LinkCom, EarlyBoundSession) {
  ComApartment apartment;
  ReferenceHost host({"patient 7|Eva|Holm", "current 7", "user bo|pw|Mr|Bo|Ek|G|3", "version 3.1.1198"});
  ASSERT_TRUE(host.Window());
  ComPtr<_Appl> appl = CreateAppl();
  ASSERT_TRUE(appl);

  Bstr name, version(L"NoLaunch");
  LONG r = 0;
  ASSERT_EQ(appl->InitApplication(&name.b, &version.b, &r), S_OK);
  EXPECT_EQ(r, qx::link::kSuccess);
  EXPECT_EQ(name.Text(), L"Quendrix 3");
  EXPECT_EQ(version.Text(), L"3.1.1198");

  Bstr id, fn, ln, bd, sex, adr, t1, t2, mob, mail, cmt;
  ASSERT_EQ(
      appl->GetCurrentPatient(&id.b, &fn.b, &ln.b, &bd.b, &sex.b, &adr.b, &t1.b, &t2.b, &mob.b, &mail.b, &cmt.b, &r),
      S_OK);
  EXPECT_EQ(r, qx::link::kSuccess);
  EXPECT_EQ(id.Text(), L"7");
  EXPECT_EQ(ln.Text(), L"Holm");

  // Optional arguments may be left out by passing nothing.
  Bstr login(L"bo"), password(L"pw"), prefix, first, last;
  LONG rights = 9;
  ASSERT_EQ(appl->UserLoginEx(&login.b, &password.b, nullptr, nullptr, &prefix.b, &first.b, &last.b, nullptr, &rights,
                              nullptr, &r),
            S_OK);
  EXPECT_EQ(r, qx::link::kSuccess);
  EXPECT_EQ(first.Text(), L"Bo");

  soObjectTypes type = otImage;
  LONG dbId = 17;
  ASSERT_EQ(appl->ShowObject(&type, &dbId, nullptr, nullptr, &r), S_OK);
  EXPECT_EQ(r, qx::link::kNothingFound);  // the model has no image 17
  EXPECT_NE(host.Log().find("RECV code=1500 size=26236 command=2 p1=3 p2=17 p3=0"), std::string::npos) << host.Log();

  VARIANT_BOOL toFile = VARIANT_TRUE;
  ASSERT_EQ(appl->get_ToFile(&toFile), S_OK);
  EXPECT_EQ(toFile, VARIANT_FALSE);
}

TEST(LinkCom, TypeLibraryDescribesTheRecordsAndEnumerations) {
  ComApartment apartment;
  ComPtr<_Appl> appl = CreateAppl();
  ASSERT_TRUE(appl);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(appl->GetTypeInfo(0, 0, info.Put()), S_OK);
  ComPtr<ITypeLib> lib;
  UINT index = 0;
  ASSERT_EQ(info->GetContainingTypeLib(lib.Put(), &index), S_OK);
  for (const wchar_t* name : {L"control_Patient_infosp", L"control_Patient_infoEx2", L"soObjectTypes",
                              L"ChangeRightsOptions", L"ggis", L"Appl"}) {
    ITypeInfo* found = nullptr;
    MEMBERID member = 0;
    USHORT count = 1;
    std::wstring n(name);
    EXPECT_EQ(lib->FindName(&n[0], 0, &found, &member, &count), S_OK) << n.size();
    EXPECT_EQ(count, 1) << std::string(n.begin(), n.end());
    if (count && found) found->Release();
  }
}
