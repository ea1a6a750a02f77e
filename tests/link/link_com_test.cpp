// QXLink.dll as a registered COM server, called early-bound through _Appl.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include "QXLink.h"
#include "common/win/com_handles.h"
#include "link/link_results.h"
#include "tests/com/com_test_support.h"
#include "tests/link/link_test_support.h"

using qx::win::ComApartment;
using qx::win::ComPtr;
using qx::win::UniqueBstr;
using qx::win::UniqueVariant;
using namespace qx::link::test;
using qx::com::test::ByRef;
using qx::com::test::CallByName;
using qx::com::test::LeftOut;
using qx::com::test::Long;

namespace {

// Owns one BSTR, which starts as an empty string rather than null. Its address is handed to in/out
// parameters, which may replace it, and whatever it holds at the end is freed. Copying is deleted
// so it is freed only once.
struct Bstr {
  explicit Bstr(const wchar_t* text = L"") : b(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(b); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // SysStringLen keeps embedded NULs, and a null BSTR reads as empty.
  std::wstring Text() const { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
  BSTR b;
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void. On
// failure the returned pointer is empty, and callers assert on it.
ComPtr<_Appl> CreateAppl() {
  ComPtr<_Appl> appl;
  EXPECT_EQ(CoCreateInstance(CLSID_Appl, nullptr, CLSCTX_INPROC_SERVER, IID__Appl, appl.PutVoid()), S_OK);
  return appl;
}

// An Appl connected to the running host, without launching one.
ComPtr<_Appl> ConnectedAppl() {
  ComPtr<_Appl> appl = CreateAppl();
  // "NoLaunch" connects only to a host that is already running.
  Bstr name, version(L"NoLaunch");
  LONG r = 0;
  if (appl) {
    EXPECT_EQ(appl->InitApplication(&name.b, &version.b, &r), S_OK);
  }
  EXPECT_EQ(r, qx::link::kSuccess);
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
  // nullptr stands for each left-out optional argument. Rights is still given and sent.
  ASSERT_EQ(appl->UserLoginEx(&login.b, &password.b, nullptr, nullptr, &prefix.b, &first.b, &last.b, nullptr, &rights,
                              nullptr, &r),
            S_OK);
  EXPECT_EQ(r, qx::link::kSuccess);
  EXPECT_EQ(first.Text(), L"Bo");

  soObjectTypes type = otImage;
  LONG dbId = 17;
  // The left-out options reach the host as p3=0.
  ASSERT_EQ(appl->ShowObject(&type, &dbId, nullptr, nullptr, &r), S_OK);
  EXPECT_EQ(r, qx::link::kNothingFound);  // the model has no image 17
  EXPECT_NE(host.Log().find("RECV code=1500 size=26236 command=2 p1=3 p2=17 p3=0"), std::string::npos) << host.Log();

  VARIANT_BOOL toFile = VARIANT_TRUE;
  // Starts as VARIANT_TRUE so the check proves the getter wrote VARIANT_FALSE.
  ASSERT_EQ(appl->get_ToFile(&toFile), S_OK);
  EXPECT_EQ(toFile, VARIANT_FALSE);
}

TEST(LinkCom, TypeLibraryDescribesTheRecordsEnumerationsAndOptionalArguments) {
  ComApartment apartment;
  ComPtr<_Appl> appl = CreateAppl();
  ASSERT_TRUE(appl);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(appl->GetTypeInfo(0, 0, info.Put()), S_OK);
  ComPtr<ITypeLib> lib;
  UINT index = 0;
  ASSERT_EQ(info->GetContainingTypeLib(lib.Put(), &index), S_OK);
  // Each record, enumeration and class name must be found exactly once in the type library.
  for (const wchar_t* name : {L"control_Patient_infosp", L"control_Patient_infoEx2", L"soObjectTypes",
                              L"ChangeRightsOptions", L"ggis", L"Appl"}) {
    ITypeInfo* found = nullptr;
    MEMBERID member = 0;
    USHORT count = 1;
    std::wstring n(name);
    // FindName takes a writable buffer because it may adjust the name's case, so a copy is passed.
    // count goes in as the most matches wanted and comes back as the number found.
    EXPECT_EQ(lib->FindName(&n[0], 0, &found, &member, &count), S_OK) << n.size();
    EXPECT_EQ(count, 1) << std::string(n.begin(), n.end());
    // Each ITypeInfo found is released.
    if (count && found) found->Release();
  }

  // Exactly the arguments callers may leave out are optional.
  struct Case {
    const wchar_t* method;
    std::size_t count, firstOptional;
  };
  // firstOptional is the index of the first optional parameter. It equals count when none are
  // optional and is 0 when all are; ShowObject {4, 2} requires its first two.
  const Case cases[] = {
      {L"InitApplication", 2, 2}, {L"SetWindowState", 6, 0},       {L"GetCurrentPatient", 11, 11},
      {L"FindPatient", 3, 3},     {L"ShowPatientEx", 2, 2},        {L"ShowObject", 4, 2},
      {L"AddPatientEx", 12, 12},  {L"ChangePatientEx", 12, 11},    {L"MWLQuery", 7, 0},
      {L"SearchImage", 9, 9},     {L"GetSelectedImageCard", 6, 6}, {L"UserLogin", 17, 2},
      {L"UserLoginEx", 10, 2},    {L"UserGroupLogin", 10, 3},      {L"GetSessionInfo", 11, 0},
      {L"GetRespPerson", 10, 0},  {L"GetGeneralInfo", 1, 1},
  };
  for (const Case& c : cases) {
    const std::string method(c.method, c.method + wcslen(c.method));
    const auto p = qx::com::test::Parameters(info.Get(), c.method);
    ASSERT_EQ(p.size(), c.count) << method;
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].Optional(), i >= c.firstOptional) << method << " " << i;
  }
  // The worklist's start date is a date.
  const auto mwl = qx::com::test::Parameters(info.Get(), L"MWLQuery");
  // Index 4 is the fifth parameter.
  EXPECT_EQ(mwl[4].Name, "StartDate");
  EXPECT_EQ(mwl[4].Type, VT_DATE);
}

TEST(LinkCom, VersionDependentProgIdBesideTheIndependentOne) {
  ComApartment apartment;
  CLSID clsid{};
  // The version-dependent ProgID resolves to the same class. The registry links the ProgIDs both
  // ways: CurVer under the independent one, ProgID and VersionIndependentProgID under the class
  // key.
  ASSERT_EQ(CLSIDFromProgID(L"QXLink.Appl.1", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Appl));
  EXPECT_EQ(qx::com::test::ClassesText("QXLink.Appl\\CurVer"), "QXLink.Appl.1");
  const std::string key = "CLSID\\" + qx::com::test::GuidText(CLSID_Appl);
  EXPECT_EQ(qx::com::test::ClassesText(key + "\\ProgID"), "QXLink.Appl.1");
  EXPECT_EQ(qx::com::test::ClassesText(key + "\\VersionIndependentProgID"), "QXLink.Appl");
}

TEST(LinkCom, NamedAndLeftOutArgumentsAsAutomationClientsPassThem) {
  ComApartment apartment;
  ReferenceHost host({"patient 7|Eva|Holm", "current 7", "version 3.1.1198"});
  ASSERT_TRUE(host.Window());
  ComPtr<_Appl> appl = ConnectedAppl();
  ASSERT_TRUE(appl);
  ComPtr<IDispatch> d;
  ASSERT_EQ(appl->QueryInterface(IID_IDispatch, d.PutVoid()), S_OK);
  UniqueVariant result;

  // VBA: appl.ShowObject lOptions:=2, ObjectType:=otImage, lDBID:=17
  ASSERT_EQ(CallByName(d.Get(), L"ShowObject", {},
                       {{L"lOptions", Long(2)}, {L"ObjectType", Long(3)}, {L"lDBID", Long(17)}}, result.Get()),
            S_OK);
  // VBScript: appl.ShowObject 3, 18, , 2
  ASSERT_EQ(CallByName(d.Get(), L"ShowObject", {Long(3), Long(18), LeftOut(), Long(2)}, {}, result.Put()), S_OK);
  // Positional, then named: appl.ShowObject 3, lDBID:=19
  ASSERT_EQ(CallByName(d.Get(), L"ShowObject", {Long(3)}, {{L"lDBID", Long(19)}}, result.Put()), S_OK);
  // The three calls differ only in how their arguments are passed. The log shows named lOptions as
  // p3=2, the left-out slot skipped, and omitted options as p3=0.
  const std::string log = host.Log();
  for (const char* sent : {"command=2 p1=3 p2=17 p3=2 text1=\n", "command=2 p1=3 p2=18 p3=2 text1=\n",
                           "command=2 p1=3 p2=19 p3=0 text1=\n"}) {
    EXPECT_NE(log.find(sent), std::string::npos) << sent << log;
  }

  // Named by-reference outputs in any order: appl.FindPatient LName:=last, PatID:="7", FName:=first
  UniqueVariant id, first, last;
  // The id goes in as a BSTR variant by reference. first and last start empty and receive the
  // names.
  V_VT(id.Get()) = VT_BSTR;
  V_BSTR(id.Get()) = SysAllocString(L"7");
  ASSERT_EQ(CallByName(d.Get(), L"FindPatient", {},
                       {{L"LName", ByRef(last.Get())}, {L"PatID", ByRef(id.Get())}, {L"FName", ByRef(first.Get())}},
                       result.Put()),
            S_OK);
  EXPECT_EQ(V_I4(result.Get()), qx::link::kSuccess);
  EXPECT_EQ(std::wstring(V_BSTR(first.Get())), L"Eva");
  EXPECT_EQ(std::wstring(V_BSTR(last.Get())), L"Holm");

  // Required arguments cannot be left out: nothing is sent, nothing runs.
  const std::size_t before = host.Log().size();
  EXPECT_EQ(CallByName(d.Get(), L"FindPatient", {}, {}, result.Put()), DISP_E_PARAMNOTOPTIONAL);
  EXPECT_EQ(CallByName(d.Get(), L"ShowObject", {}, {{L"lDBID", Long(1)}}, result.Put()), DISP_E_PARAMNOTOPTIONAL);
  EXPECT_EQ(CallByName(d.Get(), L"GetCurrentPatient", {ByRef(id.Get()), ByRef(first.Get()), ByRef(last.Get())}, {},
                       result.Put()),
            DISP_E_PARAMNOTOPTIONAL);
  EXPECT_EQ(host.Log().size(), before) << host.Log();

  // Invoke answers only for the reserved interface argument IID_NULL.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(d->Invoke(3, IID_IDispatch, 0, DISPATCH_METHOD, &none, result.Put(), nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST(LinkCom, GeneralInformationIsEmptyForEveryType) {
  ComApartment apartment;
  ComPtr<_Appl> appl = CreateAppl();
  ASSERT_TRUE(appl);
  // Values inside and outside the enumeration, including -1, are cast in, and each must give an
  // empty string. SysStringLen counts a null BSTR as 0, and SysFreeString accepts null.
  for (int type : {0, 1, 7, -1}) {
    ggis t = static_cast<ggis>(type);
    BSTR text = nullptr;
    EXPECT_EQ(appl->GetGeneralInfo(&t, &text), S_OK) << type;
    EXPECT_EQ(SysStringLen(text), 0u) << type;
    SysFreeString(text);
  }
}

// A handler the caller runs while an operation waits for the host (a timer, a form's event):
// it calls the same object again, and it drops the caller's reference.
namespace {

// State shared with the timer callback, which gets no user pointer of its own. It holds the raw
// interface to call again, the owning pointer to reset and what the nested call returned; the
// defaults show whether the handler ran.
struct DuringWait {
  _Appl* appl = nullptr;
  ComPtr<_Appl>* owner = nullptr;
  LONG nestedResult = -99;
  std::wstring nestedId = L"unset";
  bool ran = false;
};
// Set only for the duration of the test's call and cleared afterwards.
DuringWait* g_duringWait = nullptr;

void CALLBACK CallAgainAndLetGo(HWND, UINT, UINT_PTR id, DWORD) {
  // Killed first so the handler fires once. ran also guards against a second entry while the
  // nested call itself waits.
  KillTimer(nullptr, id);
  DuringWait& w = *g_duringWait;
  if (w.ran) return;
  w.ran = true;
  Bstr pid, fn, ln, bd, sex, adr, t1, t2, mob, mail, cmt;
  w.appl->GetCurrentPatient(&pid.b, &fn.b, &ln.b, &bd.b, &sex.b, &adr.b, &t1.b, &t2.b, &mob.b, &mail.b, &cmt.b,
                            &w.nestedResult);
  w.nestedId = pid.Text();
  w.owner->Reset();  // the caller's last reference goes while the first call still waits
}

}  // namespace

TEST(LinkCom, ACallFromAHandlerDuringAWaitIsRefusedAndTheObjectOutlivesTheWaitingCall) {
  ComApartment apartment;
  ReferenceHost host({"misbehave late 1500", "patient 7|Eva|Holm", "current 7", "version 3.1.1198", "loggedin 1"});
  ASSERT_TRUE(host.Window());
  ComPtr<_Appl> appl = ConnectedAppl();
  ASSERT_TRUE(appl);
  DuringWait w;
  w.appl = appl.Get();
  w.owner = &appl;
  g_duringWait = &w;
  // A thread timer with no window. It fires when the waiting call pumps messages, about 100 ms in,
  // well before the host's 1500 ms late answer.
  ASSERT_NE(SetTimer(nullptr, 0, 100, &CallAgainAndLetGo), 0u);

  // The call goes through a raw pointer because the handler resets appl during it. The object must
  // keep itself alive until the call returns.
  _Appl* raw = appl.Get();
  Bstr id, fn, ln, bd, sex, adr, t1, t2, mob, mail, cmt;
  LONG r = 0;
  EXPECT_EQ(
      raw->GetCurrentPatient(&id.b, &fn.b, &ln.b, &bd.b, &sex.b, &adr.b, &t1.b, &t2.b, &mob.b, &mail.b, &cmt.b, &r),
      S_OK);
  g_duringWait = nullptr;
  ASSERT_TRUE(w.ran);
  // The nested call took nothing of the first one's reply; the first one got its patient.
  EXPECT_EQ(w.nestedResult, qx::link::kNothingFound);
  EXPECT_EQ(w.nestedId, L"");
  EXPECT_EQ(r, qx::link::kSuccess);
  EXPECT_EQ(id.Text(), L"7");
  // appl is empty because the handler reset it.
  EXPECT_FALSE(appl);  // released by the handler; the object went when the call returned
}
