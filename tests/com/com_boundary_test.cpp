// Nothing leaves a method of QXLink's Appl or QXConn's Conn as a C++ exception, whichever of its
// allocations fails. The objects are made in this program (with the type libraries of the built
// DLLs), so that this program's operator new, the seam below, serves them: each call is made
// once for every allocation it makes, with exactly that allocation failing, until a call gets
// through without reaching the armed one. Early-bound through the vtable and late-bound through
// IDispatch::Invoke.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "QXConn.h"
#include "QXLink.h"
#include "common/com/bstr_text.h"
#include "common/com/com_module.h"
#include "common/win/com_handles.h"
#include "conn/conn_object.h"
#include "link/appl_object.h"
#include "tests/com/com_test_support.h"
#include "tests/link/link_test_support.h"

namespace {

// The allocation seam: while armed, the allocation that brings the countdown to 0 fails.
long g_countdown = 0;
long g_armedAt = 0;
bool g_failed = false;

// Arms the seam for the call made while it lives (only the server's allocations count).
struct Armed {
  Armed() { g_countdown = g_armedAt; }
  ~Armed() { g_countdown = 0; }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
};

}  // namespace

void* operator new(std::size_t size) {
  if (g_countdown > 0 && --g_countdown == 0) {
    g_failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using qx::com::test::ByRef;
using qx::com::test::LateCall;
using qx::win::ComApartment;
using qx::win::ComPtr;
using qx::win::UniqueVariant;

const HRESULT kRaised = static_cast<HRESULT>(-100);
// Texts too long to live inside a std::string object: converting them allocates.
const wchar_t kLong[] = L"a text that does not fit the small-string buffer";

// A BSTR argument the test owns.
struct Text {
  explicit Text(const wchar_t* s = L"") : B(SysAllocString(s)) {}
  ~Text() { SysFreeString(B); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  BSTR B;
};

// Calls `call` (which arms the seam around the server's method) with the method's first
// allocation failing, then its second, and so on, until one call makes fewer allocations than
// the armed count. Each call must end with S_OK or one of the failures in `failures`; none may
// throw.
template <typename Call>
void FailEachAllocation(const char* what, std::initializer_list<HRESULT> failures, Call call) {
  for (long n = 1; n < 20000; ++n) {
    g_failed = false;
    g_armedAt = n;
    HRESULT hr = S_OK;
    bool threw = false;
    try {
      hr = call();
    } catch (...) {
      threw = true;
    }
    g_countdown = 0;
    ASSERT_FALSE(threw) << what << ": failing allocation " << n << " left the method as an exception";
    if (!g_failed) return;
    bool allowed = hr == S_OK;
    for (HRESULT f : failures) allowed = allowed || hr == f;
    EXPECT_TRUE(allowed) << what << ": allocation " << n << " gave 0x" << std::hex << hr;
  }
  ADD_FAILURE() << what << " never got through";
}

// Arms the seam around `call`, which hands out a text through its argument; frees the text.
template <typename Call>
HRESULT ArmedForText(Call call) {
  BSTR text = nullptr;
  HRESULT hr;
  {
    Armed armed;
    hr = call(&text);
  }
  SysFreeString(text);
  return hr;
}

// Objects made here, with the type library of the server DLL next to this program.
template <typename Interface>
ComPtr<Interface> MakeHere(const char* dll, HRESULT (*create)(REFIID, void**), REFIID iid) {
  qx::com::SetThisModule(LoadLibraryA(dll));
  ComPtr<Interface> object;
  EXPECT_EQ(create(iid, object.PutVoid()), S_OK) << dll;
  return object;
}

}  // namespace

TEST(ComBoundary, ApplMethodsEndWithAResultOrAnErrorWhateverAllocationFails) {
  ComApartment apartment;
  qx::link::test::ReferenceHost host(
      {"patient 7|Eva|Holm", "current 7", "user bo|pw|Mr|Bo|Ek|G|3", "loggedin 1", "worklist 2"});
  ASSERT_TRUE(host.Window());
  ComPtr<_Appl> appl = MakeHere<_Appl>("QXLink.dll", &qx::link::CreateApplObject, IID__Appl);
  ASSERT_TRUE(appl);
  Text name, version(L"NoLaunch");
  LONG r = 0;
  ASSERT_EQ(appl->InitApplication(&name.B, &version.B, &r), S_OK);
  ASSERT_EQ(r, 1);

  FailEachAllocation("UserLogin", {kRaised, E_OUTOFMEMORY}, [&] {
    Text login(L"bo"), password(L"pw"), admin(kLong), adminPassword(kLong), prefix(kLong), first, last, ws(kLong);
    ChangeRightsOptions method = OverwriteWithDefaults;
    VARIANT_BOOL yes = VARIANT_TRUE;
    Armed armed;
    return appl->UserLogin(&login.B, &password.B, &admin.B, &adminPassword.B, &prefix.B, &first.B, &last.B, &method,
                           &yes, &yes, &yes, &yes, &yes, &yes, &yes, &yes, &ws.B, &r);
  });
  FailEachAllocation("UserLoginEx", {kRaised, E_OUTOFMEMORY}, [&] {
    Text login(L"bo"), password(L"pw"), prefix(kLong), first(kLong), last(kLong);
    LONG rights = 9;
    Armed armed;
    return appl->UserLoginEx(&login.B, &password.B, nullptr, nullptr, &prefix.B, &first.B, &last.B, nullptr, &rights,
                             nullptr, &r);
  });
  FailEachAllocation("UserGroupLogin", {kRaised, E_OUTOFMEMORY}, [&] {
    Text login(kLong), password(kLong), group(kLong);
    Armed armed;
    return appl->UserGroupLogin(&login.B, &password.B, &group.B, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, &r);
  });
  FailEachAllocation("FindPatient", {E_OUTOFMEMORY}, [&] {
    Text id(kLong), first(kLong), last(kLong);
    Armed armed;
    return appl->FindPatient(&id.B, &first.B, &last.B, &r);
  });
  FailEachAllocation("ShowObject", {kRaised, E_OUTOFMEMORY}, [&] {
    soObjectTypes type = otImage;
    LONG dbId = 1, options = 2;
    Armed armed;
    return appl->ShowObject(&type, &dbId, nullptr, &options, &r);
  });
  FailEachAllocation("MWLQuery", {kRaised, E_OUTOFMEMORY}, [&] {
    Text patient(kLong);
    DATE start = 45000;
    Armed armed;
    return appl->MWLQuery(&patient.B, nullptr, nullptr, nullptr, &start, nullptr, nullptr, &r);
  });
  FailEachAllocation("GetSessionInfo", {kRaised, E_OUTOFMEMORY}, [&] {
    Text login, extra(kLong);
    VARIANT_BOOL in = VARIANT_FALSE;
    Armed armed;
    return appl->GetSessionInfo(nullptr, nullptr, nullptr, nullptr, &login.B, nullptr, nullptr, &in, nullptr, nullptr,
                                &extra.B, &r);
  });
  FailEachAllocation("GetGeneralInfo", {E_OUTOFMEMORY}, [&] {
    ggis type = ggiLicName;
    return ArmedForText([&](BSTR* text) { return appl->GetGeneralInfo(&type, text); });
  });

  // Late-bound, as a script calls it: the dispatch layer allocates too.
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(appl->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
  FailEachAllocation("UserLoginEx through Invoke", {DISP_E_EXCEPTION, E_OUTOFMEMORY}, [&] {
    UniqueVariant login, password, prefix, result;
    V_VT(login.Get()) = VT_BSTR;
    V_BSTR(login.Get()) = SysAllocString(kLong);
    V_VT(password.Get()) = VT_BSTR;
    V_BSTR(password.Get()) = SysAllocString(L"pw");
    LateCall call(dispatch.Get(), L"UserLoginEx", {ByRef(login.Get()), ByRef(password.Get())},
                  {{L"UserPrefix", ByRef(prefix.Get())}});
    Armed armed;
    return call.Invoke(result.Get());
  });
}

TEST(ComBoundary, ConnMethodsEndWithAResultOrAnErrorWhateverAllocationFails) {
  ComApartment apartment;
  ComPtr<_Conn> conn = MakeHere<_Conn>("QXConn.dll", &qx::conn::CreateConnObject, IID__Conn);
  ASSERT_TRUE(conn);
  // Everything below reads and writes the keys of a company of its own.
  const auto removeKeys = [] {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      qx::win::UniqueKey software;
      if (RegOpenKeyExA(root, "SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, software.Put()) == ERROR_SUCCESS) {
        RegDeleteTreeA(software.Get(), "QxBoundary AB");
      }
    }
  };
  removeKeys();
  const HRESULT failed = static_cast<HRESULT>(0x800A0005);  // another failure, raised again as error 5
  FailEachAllocation("GetHostInfoEx", {E_OUTOFMEMORY, failed}, [&] {
    Text company(L"QxBoundary AB"), app(L"Quendrix 3"), path, exe, file;
    short major = 0, minor = 0, revision = 0;
    VARIANT_BOOL ok = VARIANT_FALSE;
    Armed armed;
    return conn->GetHostInfoEx(&company.B, &app.B, &path.B, &exe.B, &file.B, &major, &minor, &revision, &ok);
  });
  FailEachAllocation("SaveToRegistry", {E_OUTOFMEMORY, failed}, [&] {
    Text server(L"srv"), db(L"QDB"), user(L"sa"), password(L"pw");
    short type = 0;
    VARIANT_BOOL no = VARIANT_FALSE, yes = VARIANT_TRUE;
    Armed armed;
    return conn->SaveToRegistry(&server.B, &db.B, &user.B, &password.B, &type, &no, &yes, &yes);
  });
  FailEachAllocation("GetLoginData", {E_OUTOFMEMORY, failed}, [&] {
    Text server, db, user, word(L"ZapwQilel");
    short type = 0;
    VARIANT_BOOL same = VARIANT_FALSE, log = VARIANT_FALSE;
    Armed armed;
    return conn->GetLoginData(&server.B, &db.B, &user.B, &word.B, &type, &same, &log);
  });
  FailEachAllocation("GetFolder", {E_OUTOFMEMORY, failed}, [&] {
    sFolders folder = sfTemporary;
    return ArmedForText([&](BSTR* path) { return conn->GetFolder(&folder, path); });
  });
  FailEachAllocation("GetConnection", {E_OUTOFMEMORY, failed, static_cast<HRESULT>(-71)}, [&] {
    IDispatch* connection = nullptr;
    Text company(L"QxBoundary AB"), app(L"Quendrix 3");
    VARIANT_BOOL ok = VARIANT_FALSE;
    HRESULT hr;
    {
      Armed armed;
      hr = conn->GetConnection(&connection, &company.B, &app.B, &ok);
    }
    if (connection) connection->Release();
    return hr;
  });
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(conn->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
  FailEachAllocation("GetHostInfo through Invoke", {DISP_E_EXCEPTION, E_OUTOFMEMORY}, [&] {
    UniqueVariant app, result;
    LateCall call(dispatch.Get(), L"GetHostInfo", {}, {{L"sAppName", ByRef(app.Get())}});
    Armed armed;
    return call.Invoke(result.Get());
  });
  conn.Reset();
  removeKeys();
}
