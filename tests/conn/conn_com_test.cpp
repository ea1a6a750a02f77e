// Conn as its callers see it: created through COM by class identifier or ProgID and called
// early-bound through _Conn, against the real registry and file system.
#include <windows.h>
#include <oleauto.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "QXConn.h"
#include "common/registry/win32_registry.h"
#include "conn/ado_database.h"
#include "common/com/bstr_text.h"
#include "common/win/com_handles.h"
#include "common/win/handles.h"
#include "conn/folders.h"
#include "conn/scramble.h"
#include "tests/com/com_test_support.h"

namespace qx::conn {
namespace {

using com::AnsiToBstr;
using com::BstrToAnsi;
using win::ComApartment;
using win::ComPtr;
using win::UniqueBstr;
using win::UniqueVariant;

// Company whose registry trees are wiped before and after each test, so earlier runs leave nothing
// behind.
const char kCompany[] = "QxComTest AB";
// Host key under HKLM that the tests fill through SetMachine, for example QuendrixPath and the DB
// subkey.
const char kHostKey[] = "SOFTWARE\\QxComTest AB\\Quendrix 3";

// Works in the 32-bit registry view under both HKCU and HKLM. A missing SOFTWARE key or company
// tree is simply skipped.
void DeleteCompanyKeys() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    win::UniqueKey software;
    if (RegOpenKeyExA(root, "SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, software.Put()) == ERROR_SUCCESS) {
      RegDeleteTreeA(software.Get(), kCompany);
    }
  }
}

// Creates the key when missing and stores value as REG_SZ; the size includes the terminating null.
// A failed ASSERT here returns only from this helper, not from the calling test.
void SetMachine(const std::string& path, const char* name, const std::string& value) {
  win::UniqueKey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                            key.Put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
}

// Folder of the test executable, where qx_fake_host.exe is looked for.
std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of('\\'));
}

// A BSTR argument that the test owns.
struct Text {
  // B starts as the converted text, so an empty Text still holds an allocated BSTR.
  explicit Text(const std::string& s = "") : B(AnsiToBstr(s)) {}
  ~Text() { SysFreeString(B); }
  // Copying is deleted so that no two Texts ever free the same BSTR.
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  std::string Ansi() const { return BstrToAnsi(B); }
  BSTR B;
};

// The error object the last failed call left.
struct ErrorObject {
  std::string Source, Description;
};
// Source and Description stay empty when GetErrorInfo finds no error object (S_FALSE). Taking the
// object clears it from the thread, so a second call only finds a newer one.
ErrorObject LastError() {
  ErrorObject e;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) == S_OK && info) {
    UniqueBstr s, d;
    info->GetSource(s.Put());
    info->GetDescription(d.Put());
    e.Source = BstrToAnsi(s.Get());
    e.Description = BstrToAnsi(d.Get());
  }
  return e;
}

// Each test starts with a fresh Conn on which SetUp has set kCompany and "Quendrix 3" as host
// names. apartment_ is declared first, so it outlives conn_.
class ConnCom : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(apartment_.Result()));
    DeleteCompanyKeys();
    ASSERT_EQ(CoCreateInstance(CLSID_Conn, nullptr, CLSCTX_INPROC_SERVER, IID__Conn, conn_.PutVoid()), S_OK);
    // Every call below works on this host.
    Text company(kCompany), app("Quendrix 3"), path, exe, full;
    short major = 0, minor = 0, revision = 0;
    VARIANT_BOOL ok = VARIANT_FALSE;
    // The host names set here are what later GetHostInfo calls, and other Conn objects on this
    // thread, report.
    ASSERT_EQ(conn_->GetHostInfoEx(&company.B, &app.B, &path.B, &exe.B, &full.B, &major, &minor, &revision, &ok), S_OK);
  }
  void TearDown() override {
    // Releases the object before the company keys are deleted and before the apartment ends.
    conn_.Reset();
    DeleteCompanyKeys();
  }

  ComApartment apartment_;
  ComPtr<_Conn> conn_;
};

TEST_F(ConnCom, RegisteredByProgIdWithItsTypeLibrary) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(L"QXConn.Conn", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Conn));
  ComPtr<ITypeLib> lib;
  // Looks the library up by its registered identifier, version 1.0.
  ASSERT_EQ(LoadRegTypeLib(LIBID_QXConn, 1, 0, LOCALE_NEUTRAL, lib.Put()), S_OK);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID__Conn, info.Put()), S_OK);
  // Boolean results are automation Booleans, so scripts see True and False.
  OLECHAR name[] = L"GetHostInfo";
  LPOLESTR names[] = {name};
  MEMBERID id = 0;
  ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
  FUNCDESC* desc = nullptr;
  // Scans function descriptors by index until one has GetHostInfo's member id. If the index runs
  // past the last function, GetFuncDesc fails and the ASSERT ends the test.
  for (UINT index = 0; !desc; ++index) {
    ASSERT_EQ(info->GetFuncDesc(index, &desc), S_OK);
    if (desc->memid != id) {
      info->ReleaseFuncDesc(desc);
      desc = nullptr;
    }
  }
  {
    UniqueBstr found;
    info->GetDocumentation(desc->memid, found.Put(), nullptr, nullptr, nullptr);
    EXPECT_EQ(BstrToAnsi(found.Get()), "GetHostInfo") << desc->memid << " " << id;
  }
  // The dispatch view of the dual interface: two by-reference texts, a Boolean result.
  ASSERT_EQ(desc->cParams, 2);
  // The first parameter is a pointer to a BSTR, that is, a text passed by reference.
  EXPECT_EQ(desc->lprgelemdescParam[0].tdesc.vt, VT_PTR);
  EXPECT_EQ(desc->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_BSTR);
  // The result is VT_BOOL, not a long or an HRESULT.
  EXPECT_EQ(desc->elemdescFunc.tdesc.vt, VT_BOOL);
  info->ReleaseFuncDesc(desc);
}

TEST_F(ConnCom, TypeLibraryDeclaresTheConnectionAsIDispatchAndTheOptionalArguments) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(conn_->GetTypeInfo(0, 0, info.Put()), S_OK);
  // The connection goes out as IDispatch: the library declares no interface of ADO's, so
  // registering it cannot take over the keys of ADO's _Connection.
  for (const wchar_t* method : {L"GetConnection", L"GetLOGConnection"}) {
    const auto p = com::test::Parameters(info.Get(), method);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].Type, VT_DISPATCH);
    EXPECT_FALSE(p[0].Optional());
    EXPECT_TRUE(p[1].Optional() && p[2].Optional()) << "company and application may be left out";
  }
  struct Case {
    const wchar_t* method;
    std::size_t count, firstOptional;
  };
  // count is the number of parameters and firstOptional the index from which they are optional.
  // GetHostInfo 2,0 makes both optional; TestConnection 6,6 makes none optional.
  for (const Case& c : {Case{L"GetHostInfo", 2, 0}, Case{L"GetHostInfoEx", 8, 0}, Case{L"GetFolder", 1, 1},
                        Case{L"TestConnection", 6, 6}, Case{L"GetLoginData", 7, 7}, Case{L"SaveToRegistry", 8, 8}}) {
    const auto p = com::test::Parameters(info.Get(), c.method);
    ASSERT_EQ(p.size(), c.count);
    for (std::size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(p[i].Optional(), i >= c.firstOptional)
          << std::string(c.method, c.method + wcslen(c.method)) << " " << i;
    }
  }
  const auto ex = com::test::Parameters(info.Get(), L"GetHostInfoEx");
  // Parameters 5 to 7 are the three version numbers, each with a default of 0.
  for (std::size_t i = 5; i < 8; ++i) {
    EXPECT_TRUE(ex[i].Flags & PARAMFLAG_FHASDEFAULT) << ex[i].Name;
    EXPECT_EQ(ex[i].Default, 0);
  }
}

TEST_F(ConnCom, VersionDependentProgIdBesideTheIndependentOne) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"QXConn.Conn.1", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Conn));
  // CurVer of the version-independent ProgID names the versioned one, and the CLSID key points
  // back to both.
  EXPECT_EQ(com::test::ClassesText("QXConn.Conn\\CurVer"), "QXConn.Conn.1");
  const std::string key = "CLSID\\" + com::test::GuidText(CLSID_Conn);
  EXPECT_EQ(com::test::ClassesText(key + "\\ProgID"), "QXConn.Conn.1");
  EXPECT_EQ(com::test::ClassesText(key + "\\VersionIndependentProgID"), "QXConn.Conn");
}

// Runs `body` on a new thread with an apartment of its own; its thread identifier.
DWORD OnNewThread(const std::function<void()>& body) {
  // Run holds a pointer to body; that is enough because this function waits for the thread before
  // body goes out of scope.
  struct Run {
    const std::function<void()>* Body;
    static DWORD WINAPI Main(void* p) {
      ComApartment apartment;
      (*static_cast<Run*>(p)->Body)();
      return 0;
    }
  } run{&body};
  DWORD id = 0;
  win::UniqueHandle thread(CreateThread(nullptr, 0, &Run::Main, &run, 0, &id));
  EXPECT_TRUE(thread);
  if (thread) {
    EXPECT_EQ(WaitForSingleObject(thread.Get(), 60000), WAIT_OBJECT_0);
  }
  // The identifier is returned even when the wait timed out; it is 0 when the thread could not be
  // created.
  return id;
}

TEST_F(ConnCom, AThreadThatGetsTheIdOfAnEndedThreadStartsClean) {
  // Each thread finds the host names empty, then sets its own. The system hands out the
  // identifiers of ended threads again; such a thread must not find what the ended one left.
  std::set<DWORD> ended;
  bool reused = false;
  // Stops at the first identifier seen twice, or after 5000 threads.
  for (int i = 0; i < 5000 && !reused; ++i) {
    std::string found;
    const DWORD id = OnNewThread([&] {
      ComPtr<_Conn> c;
      // An ASSERT that fails inside the lambda returns from the lambda only; the loop goes on.
      ASSERT_EQ(CoCreateInstance(CLSID_Conn, nullptr, CLSCTX_INPROC_SERVER, IID__Conn, c.PutVoid()), S_OK);
      Text company, app;
      VARIANT_BOOL ok = VARIANT_FALSE;
      ASSERT_EQ(c->GetHostInfo(&company.B, &app.B, &ok), S_OK);
      // What this thread sees before it sets anything itself. Only when the identifier is reused
      // is it checked against kCompany below.
      found = company.Ansi();
      Text mine(kCompany), host("Quendrix 3"), path, exe, full;
      short major = 0, minor = 0, revision = 0;
      ASSERT_EQ(c->GetHostInfoEx(&mine.B, &host.B, &path.B, &exe.B, &full.B, &major, &minor, &revision, &ok), S_OK);
    });
    ASSERT_NE(found, "");
    if (ended.count(id)) {
      reused = true;
      EXPECT_NE(found, kCompany) << "thread " << id << " found the names an ended thread left";
    }
    ended.insert(id);
  }
  // Skipped rather than passed, because without a reused identifier nothing was tested.
  if (!reused) GTEST_SKIP() << "no thread identifier came back within 5000 threads";
}

TEST_F(ConnCom, HostFileVersionAndSuffix) {
  const std::string hostExe = ProgramFolder() + "\\qx_fake_host.exe";
  SetMachine(kHostKey, "QuendrixPath", hostExe);
  // Leading and trailing spaces are trimmed from the company. The application text is cut at the
  // backslash, so "Quendrix 3\Archive" comes back as "Quendrix 3".
  Text company(std::string("  ") + kCompany + " "), app("Quendrix 3\\Archive"), path, exe, full;
  short major = 0, minor = 0, revision = 0;
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(conn_->GetHostInfoEx(&company.B, &app.B, &path.B, &exe.B, &full.B, &major, &minor, &revision, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(company.Ansi(), kCompany);
  EXPECT_EQ(app.Ansi(), "Quendrix 3");
  // exe, path and full come from QuendrixPath: the file name, its folder and the whole path.
  EXPECT_EQ(exe.Ansi(), "qx_fake_host.exe");
  EXPECT_EQ(path.Ansi(), ProgramFolder());
  EXPECT_EQ(full.Ansi(), hostExe);
  // The version numbers come from the version resource of qx_fake_host.exe.
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 1);
  EXPECT_EQ(revision, 1199);

  // A host file without a version resource reports 0.0.0.
  SetMachine(kHostKey, "QuendrixPath", ProgramFolder() + "\\no_such_host.exe");
  ASSERT_EQ(conn_->GetHostInfoEx(&company.B, &app.B, &path.B, &exe.B, &full.B, &major, &minor, &revision, &ok), S_OK);
  EXPECT_EQ(major + minor + revision, 0);

  // GetHostInfo keeps what the last call set.
  Text c2, a2;
  ASSERT_EQ(conn_->GetHostInfo(&c2.B, &a2.B, &ok), S_OK);
  EXPECT_EQ(c2.Ansi(), kCompany);
  EXPECT_EQ(a2.Ansi(), "Quendrix 3");
}

TEST_F(ConnCom, FoldersForEverySelector) {
  SetMachine(kHostKey, "QuendrixPath", "C:\\QxHost\\Host.exe");
  auto folder = [&](int selector) {
    // Casts the raw selector to the enum, so values that are not named in sFolders can be passed
    // too.
    sFolders f = static_cast<sFolders>(selector);
    Text result;
    // Frees the empty BSTR so GetFolder writes into a null out parameter.
    SysFreeString(result.B);
    result.B = nullptr;
    EXPECT_EQ(conn_->GetFolder(&f, &result.B), S_OK) << selector;
    return result.Ansi();
  };
  auto shell = [](int csidl) {
    char p[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, p);
    return std::string(p);
  };
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string tempFolder = temp;
  // GetTempPathA ends with a backslash, which the folder returned for -3 does not.
  tempFolder.pop_back();

  // -1 gives the folder of QuendrixPath ("C:\QxHost\Host.exe" gives "C:\QxHost"), and -4 gives an
  // empty text. Non-negative selectors are CSIDL values.
  EXPECT_EQ(folder(-1), "C:\\QxHost");
  EXPECT_EQ(folder(-3), tempFolder);
  EXPECT_EQ(folder(-4), "");
  EXPECT_EQ(folder(36), shell(CSIDL_WINDOWS));
  EXPECT_EQ(folder(37), shell(CSIDL_SYSTEM));
  EXPECT_EQ(folder(35), shell(CSIDL_COMMON_APPDATA));
  EXPECT_EQ(folder(18), shell(CSIDL_COMMON_STARTUP));
  // -2 is the common application data folder followed by company and application.
  EXPECT_EQ(folder(-2), shell(CSIDL_COMMON_APPDATA) + "\\" + kCompany + "\\Quendrix 3");
  // Removed innermost first, since RemoveDirectoryA only deletes empty folders.
  RemoveDirectoryA((shell(CSIDL_COMMON_APPDATA) + "\\" + kCompany + "\\Quendrix 3").c_str());
  RemoveDirectoryA((shell(CSIDL_COMMON_APPDATA) + "\\" + kCompany).c_str());
}

TEST_F(ConnCom, SharedFolderOfVelmarIsNamedQuendrix) {
  // The company is given in mixed case, yet the shared folder is named "Quendrix AB".
  Text company("VELMAR data ab"), app("QxFolderTest"), path, exe, full;
  short major = 0, minor = 0, revision = 0;
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(conn_->GetHostInfoEx(&company.B, &app.B, &path.B, &exe.B, &full.B, &major, &minor, &revision, &ok), S_OK);
  sFolders f = sfHostCommonApplData;
  BSTR result = nullptr;
  ASSERT_EQ(conn_->GetFolder(&f, &result), S_OK);
  char base[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
  const std::string expected = std::string(base) + "\\Quendrix AB\\QxFolderTest";
  EXPECT_EQ(BstrToAnsi(result), expected);
  SysFreeString(result);
  EXPECT_FALSE(FolderNotWritable(expected));
  RemoveDirectoryA(expected.c_str());
}

TEST_F(ConnCom, FolderWriteTest) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  // Temp path plus "." names the temporary folder itself.
  EXPECT_FALSE(FolderNotWritable(std::string(temp) + "."));
  EXPECT_TRUE(FolderNotWritable("C:\\no\\such\\folder"));
}

TEST_F(ConnCom, FolderPermissionsThroughTheAccessControlComponent) {
  Text missing("C:\\no\\such\\folder"), rights("full"), users("S-1-5-32-545"), result;
  VARIANT_BOOL recurse = VARIANT_TRUE;
  SysFreeString(result.B);
  result.B = nullptr;
  ASSERT_EQ(conn_->SetFileFolderPermissions(&missing.B, &rights.B, &users.B, &recurse, &result.B), S_OK);
  // rfind(text, 0) == 0 is a starts-with test: on failure the result text begins with "ERROR: ".
  EXPECT_EQ(result.Ansi().rfind("ERROR: SetObject failed: The file or folder does not exist.\r\nOS error: ", 0), 0u)
      << result.Ansi();

  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "qx_acl_test";
  CreateDirectoryA(folder.c_str(), nullptr);
  Text target(folder), badRights("everything");
  SysFreeString(result.B);
  result.B = nullptr;
  ASSERT_EQ(conn_->SetFileFolderPermissions(&target.B, &badRights.B, &users.B, &recurse, &result.B), S_OK);
  EXPECT_EQ(result.Ansi().rfind("ERROR: AddAce failed: Unknown rights.", 0), 0u) << result.Ansi();
  SysFreeString(result.B);
  result.B = nullptr;
  ASSERT_EQ(conn_->SetFileFolderPermissions(&target.B, &rights.B, &users.B, &recurse, &result.B), S_OK);
  // Success gives an empty result text.
  EXPECT_EQ(result.Ansi(), "");
  RemoveDirectoryA(folder.c_str());
}

TEST_F(ConnCom, SaveThenReadLoginData) {
  // The tab in the password checks that such characters survive saving and reading back.
  Text server("dbsrv"), name("QDB"), user("admin"), password("pa\tss"), none;
  short type = 0;
  VARIANT_BOOL isLog = VARIANT_FALSE, allUsers = VARIANT_TRUE, same = VARIANT_TRUE;
  ASSERT_EQ(conn_->SaveToRegistry(&server.B, &name.B, &user.B, &password.B, &type, &isLog, &allUsers, &same), S_OK);

  // The password comes back, in scrambled form, only when this argument holds exactly "ZapwQilel".
  // The lowercase spelling below yields "-".
  Text s, n, u, word("ZapwQilel");
  // Starts at -1 so that the check below shows the saved type 0 really was written.
  short t = -1;
  VARIANT_BOOL logSame = VARIANT_FALSE, getLog = VARIANT_FALSE;
  ASSERT_EQ(conn_->GetLoginData(&s.B, &n.B, &u.B, &word.B, &t, &logSame, &getLog), S_OK);
  EXPECT_EQ(s.Ansi(), "dbsrv");
  EXPECT_EQ(n.Ansi(), "QDB");
  EXPECT_EQ(u.Ansi(), "admin");
  EXPECT_EQ(word.Ansi(), ScramblePassword("pa\tss"));
  EXPECT_EQ(t, 0);
  // True because the log connection was saved as being the same (same is True).
  EXPECT_EQ(logSame, VARIANT_TRUE);

  Text wrong("zapwqilel");
  ASSERT_EQ(conn_->GetLoginData(&s.B, &n.B, &u.B, &wrong.B, &t, &logSame, &getLog), S_OK);
  EXPECT_EQ(wrong.Ansi(), "-");

  // The log settings go machine-wide whatever the caller asks.
  isLog = VARIANT_TRUE;
  allUsers = VARIANT_FALSE;
  ASSERT_EQ(conn_->SaveToRegistry(&server.B, &name.B, &user.B, &password.B, &type, &isLog, &allUsers, &same), S_OK);
  // allUsers is an in/out argument: it comes back True.
  EXPECT_EQ(allUsers, VARIANT_TRUE);
}

TEST_F(ConnCom, OpenFailuresAreComErrorsWithoutThePassword) {
  // Jet is not present here, so opening fails whatever ADO can do.
  SetMachine(std::string(kHostKey) + "\\DB", "DatabaseType", "1");
  SetMachine(std::string(kHostKey) + "\\DB", "DBDatabase", "C:\\no\\such.mdb");
  SetMachine(std::string(kHostKey) + "\\DB", "DBPassword", ScramblePassword("Secr3tPw"));
  IDispatch* aConn = nullptr;
  Text company, app;
  VARIANT_BOOL ok = VARIANT_TRUE;
  HRESULT hr = conn_->GetConnection(&aConn, &company.B, &app.B, &ok);
  // The test expects exactly this HRESULT for an open that fails.
  EXPECT_EQ(hr, static_cast<HRESULT>(-73));
  EXPECT_EQ(aConn, nullptr);
  ErrorObject e = LastError();
  EXPECT_EQ(e.Source, "QXConn.InitConnectString");
  EXPECT_EQ(e.Description.rfind("QXConn.InitConnectString error: ", 0), 0u) << e.Description;
  // The description shows the connection settings with the password masked.
  EXPECT_NE(e.Description.find("Database: C:\\no\\such.mdb\r\nUsername: sa, Password: ***, Databasetype: 1"),
            std::string::npos)
      << e.Description;
  EXPECT_EQ(e.Description.find("Secr3tPw"), std::string::npos) << e.Description;

  // The connection that failed stays cached and is reported as not open.
  hr = conn_->GetConnection(&aConn, &company.B, &app.B, &ok);
  // The second call does not open again: it reports the cached connection with -71 and source
  // QXConn.Conn.
  EXPECT_EQ(hr, static_cast<HRESULT>(-71));
  EXPECT_EQ(LastError().Source, "QXConn.Conn");

  Text server("nosrv"), name("QDB"), user("sa"), password("Secr3tPw");
  short type = 0;
  VARIANT_BOOL showErr = VARIANT_FALSE;
  // With showErr False a failed test gives S_OK and ok False; with True it becomes a COM error.
  ASSERT_EQ(conn_->TestConnection(&server.B, &name.B, &user.B, &password.B, &type, &showErr, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  showErr = VARIANT_TRUE;
  hr = conn_->TestConnection(&server.B, &name.B, &user.B, &password.B, &type, &showErr, &ok);
  EXPECT_EQ(hr, static_cast<HRESULT>(-73));
  e = LastError();
  EXPECT_EQ(e.Source, "QXConn.TestConnection");
  EXPECT_NE(e.Description.find("Tried to connect with Server: nosrv\r\nDatabase: QDB\r\nUsername: sa, Password: ***"),
            std::string::npos)
      << e.Description;
  EXPECT_EQ(e.Description.find("Secr3tPw"), std::string::npos) << e.Description;
}

TEST_F(ConnCom, ObjectsOfOneThreadShareTheHost) {
  ComPtr<_Conn> second;
  ASSERT_EQ(CoCreateInstance(CLSID_Conn, nullptr, CLSCTX_INPROC_SERVER, IID__Conn, second.PutVoid()), S_OK);
  Text company, app;
  VARIANT_BOOL ok = VARIANT_FALSE;
  // This second object was never given host names: it sees those that SetUp set on the first
  // object on this thread.
  ASSERT_EQ(second->GetHostInfo(&company.B, &app.B, &ok), S_OK);
  EXPECT_EQ(company.Ansi(), kCompany);
  EXPECT_EQ(app.Ansi(), "Quendrix 3");

  // Nothing to open (SQL Server without a server): False and no connection, not an error.
  IDispatch* aConn = nullptr;
  ASSERT_EQ(second->GetConnection(&aConn, &company.B, &app.B, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(aConn, nullptr);
}

// Late binding the way a script host does it: names to ids, then Invoke with VARIANTs.
class ConnLateBound : public ConnCom {
 protected:
  // Asks the object for its IDispatch and resolves name to its dispatch id, as a script host
  // would.
  DISPID Id(const wchar_t* name) {
    ComPtr<IDispatch> d;
    EXPECT_EQ(conn_->QueryInterface(IID_IDispatch, d.PutVoid()), S_OK);
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    return id;
  }
  // Arguments first to last; Invoke wants them last first.
  HRESULT Call(const wchar_t* name, std::vector<VARIANT> args, VARIANT* result, EXCEPINFO* e, UINT* argErr = nullptr) {
    // The VARIANTs are shallow copies: the caller still owns any BSTRs inside and clears them
    // itself.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // No named arguments: every argument is positional.
    DISPPARAMS p{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return conn_->Invoke(Id(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, result, e, argErr);
  }
  static VARIANT ByRef(VARIANT* target) { return com::test::ByRef(target); }
  // Returns a VARIANT that owns a new BSTR, which the caller must clear.
  static VARIANT Value(const wchar_t* text) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text);
    return v;
  }
};

TEST_F(ConnLateBound, ByReferenceVariantsGetTypedResults) {
  UniqueVariant company, app, result;
  EXCEPINFO e{};
  // Empty VARIANTs passed by reference come back holding a VT_BSTR.
  ASSERT_EQ(Call(L"GetHostInfo", {ByRef(company.Get()), ByRef(app.Get())}, result.Get(), &e), S_OK);
  EXPECT_EQ(V_VT(result.Get()), VT_BOOL);
  EXPECT_EQ(V_BOOL(result.Get()), VARIANT_TRUE);
  ASSERT_EQ(V_VT(company.Get()), VT_BSTR);
  EXPECT_EQ(BstrToAnsi(V_BSTR(company.Get())), kCompany);
  // A typed by-reference argument gets its own type back.
  BSTR typed = SysAllocString(L"");
  VARIANT typedRef;
  VariantInit(&typedRef);
  V_VT(&typedRef) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&typedRef) = &typed;
  // Only one argument is given; GetHostInfo's second is optional. The text is written straight
  // into typed.
  ASSERT_EQ(Call(L"GetHostInfo", {typedRef}, result.Put(), &e), S_OK);
  EXPECT_EQ(BstrToAnsi(typed), kCompany);
  SysFreeString(typed);
}

TEST_F(ConnLateBound, NamedAndLeftOutArguments) {
  ComPtr<IDispatch> d;
  ASSERT_EQ(conn_->QueryInterface(IID_IDispatch, d.PutVoid()), S_OK);
  using com::test::CallByName;
  UniqueVariant company, app, major, result;
  // GetHostInfoEx sHostMajor:=major, sCompany:=company (the others left out, in any order).
  ASSERT_EQ(CallByName(d.Get(), L"GetHostInfoEx", {},
                       {{L"sHostMajor", ByRef(major.Get())}, {L"sCompany", ByRef(company.Get())}}, result.Get()),
            S_OK);
  EXPECT_EQ(V_BOOL(result.Get()), VARIANT_TRUE);
  ASSERT_EQ(V_VT(company.Get()), VT_BSTR);
  EXPECT_EQ(BstrToAnsi(V_BSTR(company.Get())), kCompany);
  // The version number comes back as a 2-byte integer, as its parameter is declared.
  EXPECT_EQ(V_VT(major.Get()), VT_I2);
  // GetHostInfo , app: the first argument left out in the middle of the list.
  ASSERT_EQ(CallByName(d.Get(), L"GetHostInfo", {com::test::LeftOut(), ByRef(app.Get())}, {}, result.Put()), S_OK);
  EXPECT_EQ(BstrToAnsi(V_BSTR(app.Get())), "Quendrix 3");
  // A positional argument, then a named one.
  VariantClear(app.Get());
  ASSERT_EQ(
      CallByName(d.Get(), L"GetHostInfo", {ByRef(company.Get())}, {{L"sAppName", ByRef(app.Get())}}, result.Put()),
      S_OK);
  EXPECT_EQ(BstrToAnsi(V_BSTR(app.Get())), "Quendrix 3");

  // A required argument cannot be left out, neither at the end nor in the middle.
  EXPECT_EQ(CallByName(d.Get(), L"GetFolder", {}, {}, result.Put()), DISP_E_PARAMNOTOPTIONAL);
  EXPECT_EQ(CallByName(d.Get(), L"GetFolder", {com::test::LeftOut()}, {}, result.Put()), DISP_E_PARAMNOTOPTIONAL);
  UniqueVariant server;
  EXPECT_EQ(CallByName(d.Get(), L"TestConnection", {ByRef(server.Get())}, {}, result.Put()), DISP_E_PARAMNOTOPTIONAL);

  // A named argument that is no parameter, or one given by position already.
  DISPID ids[2] = {Id(L"GetHostInfo"), 5};
  VARIANT one = ByRef(company.Get());
  DISPPARAMS p{&one, &ids[1], 1, 1};
  UINT argErr = 99;
  EXCEPINFO e{};
  EXPECT_EQ(d->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &p, result.Put(), &e, &argErr), DISP_E_PARAMNOTFOUND);
  // argErr reports the index of the rejected argument.
  EXPECT_EQ(argErr, 0u);
  // sCompany is the first parameter, which is already given by position, so naming it again is
  // rejected.
  EXPECT_EQ(
      CallByName(d.Get(), L"GetHostInfo", {ByRef(company.Get())}, {{L"sCompany", ByRef(app.Get())}}, result.Put()),
      DISP_E_PARAMNOTFOUND);
}

TEST_F(ConnLateBound, BadArgumentsAndErrors) {
  UniqueVariant result;
  EXCEPINFO e{};
  UINT argErr = 99;
  VARIANT notANumber = Value(L"abc");
  // "abc" cannot become the number GetFolder wants; argErr 0 points at that argument.
  EXPECT_EQ(Call(L"GetFolder", {notANumber}, result.Get(), &e, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  VariantClear(&notANumber);
  VARIANT one = Value(L"x"), two = Value(L"y"), three = Value(L"z");
  // Three arguments for a method with two parameters.
  EXPECT_EQ(Call(L"GetHostInfo", {one, two, three}, result.Put(), &e), DISP_E_BADPARAMCOUNT);
  VariantClear(&one);
  VariantClear(&two);
  VariantClear(&three);

  VARIANT server = Value(L"nosrv"), name = Value(L"QDB"), user = Value(L"sa"), pw = Value(L"Secr3tPw");
  VARIANT type, show;
  VariantInit(&type);
  V_VT(&type) = VT_I4;
  V_I4(&type) = 0;
  VariantInit(&show);
  V_VT(&show) = VT_BOOL;
  V_BOOL(&show) = VARIANT_TRUE;
  // Passed by value, the error comes back through EXCEPINFO as DISP_E_EXCEPTION, with the code and
  // texts in its fields.
  EXPECT_EQ(Call(L"TestConnection", {server, name, user, pw, type, show}, result.Put(), &e), DISP_E_EXCEPTION);
  EXPECT_EQ(e.scode, static_cast<SCODE>(-73));
  EXPECT_EQ(BstrToAnsi(e.bstrSource), "QXConn.TestConnection");
  const std::string description = BstrToAnsi(e.bstrDescription);
  EXPECT_NE(description.find("Password: ***"), std::string::npos);
  EXPECT_EQ(description.find("Secr3tPw"), std::string::npos);
  // The caller frees the BSTRs that EXCEPINFO returns.
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrHelpFile);
  // type and show hold no allocated data, so only the four texts are cleared.
  for (VARIANT* v : {&server, &name, &user, &pw}) VariantClear(v);
}

// Uses the ADO layer without Conn: a new connection is not open, and a Jet open fails because Jet
// is not present.
TEST(AdoLayer, CreatesConnectionsAndReportsOpenFailures) {
  ComApartment apartment;
  AdoProvider ado;
  auto conn = ado.NewConnection();
  ASSERT_NE(conn, nullptr);
  conn->SetCursorLocation(kServerCursor);
  conn->SetCursorLocation(kClientCursor);
  EXPECT_FALSE(conn->IsOpen());
  EXPECT_FALSE(conn->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\none.mdb;Jet OLEDB:Database Password=x"));
  // A failed open records a nonzero error number.
  EXPECT_NE(conn->LastFailure().Number, 0);
  EXPECT_FALSE(conn->IsOpen());
  std::optional<std::string> value;
  // A query on a connection that is not open fails and leaves value unset.
  EXPECT_FALSE(conn->Query("SELECT 1", "", value));
  auto* automation = dynamic_cast<AutomationConnection*>(conn.get());
  ASSERT_NE(automation, nullptr);
  // The test takes a reference and releases it itself.
  IDispatch* object = automation->NewReference();
  ASSERT_NE(object, nullptr);
  object->Release();
}

}  // namespace
}  // namespace qx::conn
