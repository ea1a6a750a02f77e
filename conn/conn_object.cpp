#include "conn/conn_object.h"

#include <new>

#include "common/registry/win32_registry.h"
#include "conn/ado_database.h"
#include "conn/bstr_text.h"
#include "conn/com_ptr.h"
#include "conn/dispatch_invoke.h"
#include "conn/folders.h"
#include "conn/com_module.h"
#include "conn/thread_state.h"
#include "conn/win32_host_env.h"

namespace qx::conn {

namespace {

std::string In(const BSTR* p) { return p ? BstrToAnsi(*p) : std::string(); }
void Out(BSTR* p, const std::string& text) { AssignBstr(p, text); }
VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
bool InBool(const VARIANT_BOOL* p) { return p && *p != VARIANT_FALSE; }
std::int16_t InShort(const short* p) { return p ? *p : 0; }

// The HRESULT a caller sees for an error number: negative numbers as they are, others the way
// automation servers report their own numbered errors.
HRESULT ErrorResult(std::int32_t number) {
  if (number < 0) return static_cast<HRESULT>(number);
  return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number & 0xFFFF);
}

HRESULT Raise(std::int32_t number, const std::string& source, const std::string& description) {
  ComPtr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
    std::wstring wSource = AnsiToWide(source), wDescription = AnsiToWide(description);
    create->SetGUID(IID__Conn);
    create->SetSource(const_cast<LPOLESTR>(wSource.c_str()));
    create->SetDescription(const_cast<LPOLESTR>(wDescription.c_str()));
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.PutVoid()))) SetErrorInfo(0, info.Get());
  }
  return ErrorResult(number);
}

class ConnObject final : public _Conn, public ISupportErrorInfo {
 public:
  ConnObject(ComPtr<ITypeInfo> typeInfo)
      : typeInfo_(std::move(typeInfo)),
        state_(CurrentThreadState()),
        env_(ThisModule()),
        service_(state_, env_, registry::SystemRegistry(), ado_) {
    ObjectCreated();
  }
  ~ConnObject() {
    // Destroying any Conn releases the cached connections of every Conn of the thread.
    state_.ReleaseConnections();
    ObjectDestroyed();
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID__Conn) {
      *out = static_cast<_Conn*>(this);
    } else if (iid == IID_ISupportErrorInfo) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == IID__Conn ? S_OK : S_FALSE;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    typeInfo_->AddRef();
    *out = typeInfo_.Get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispGetIDsOfNames(typeInfo_.Get(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excepInfo, UINT* argErr) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return InvokeWithScriptArguments(typeInfo_.Get(), static_cast<_Conn*>(this), member, flags, params, result,
                                     excepInfo, argErr);
  }

  // _Conn
  HRESULT STDMETHODCALLTYPE GetConnection(IDispatch** aConn, BSTR* sCompany, BSTR* sAppName,
                                          VARIANT_BOOL* result) override {
    return Guard("GetConnection", [&] {
      HandOut(aConn, nullptr);
      std::shared_ptr<DbConnection> c;
      std::string company = In(sCompany), app = In(sAppName);
      bool ok = service_.GetConnection(c, company, app);
      Out(sCompany, company);
      Out(sAppName, app);
      Finish(aConn, ok, c, result);
    });
  }
  HRESULT STDMETHODCALLTYPE GetLOGConnection(IDispatch** aConn, BSTR* sCompany, BSTR* sAppName,
                                             VARIANT_BOOL* result) override {
    return Guard("GetLOGConnection", [&] {
      HandOut(aConn, nullptr);
      std::shared_ptr<DbConnection> c;
      std::string company = In(sCompany), app = In(sAppName);
      bool ok = service_.GetLOGConnection(c, company, app);
      Out(sCompany, company);
      Out(sAppName, app);
      Finish(aConn, ok, c, result);
    });
  }
  HRESULT STDMETHODCALLTYPE TestConnection(BSTR* server, BSTR* name, BSTR* user, BSTR* password, short* type,
                                           VARIANT_BOOL* showErr, VARIANT_BOOL* result) override {
    return Guard("TestConnection", [&] {
      DbSettings s{In(server), In(name), In(user), In(password), InShort(type), false, "", ""};
      SetResult(result, service_.TestConnection(s, false, InBool(showErr)));
    });
  }
  HRESULT STDMETHODCALLTYPE TestConnectionEx(BSTR* server, BSTR* name, BSTR* user, BSTR* password, short* type,
                                             VARIANT_BOOL* nativeClient, BSTR* failoverPartner, VARIANT_BOOL* showErr,
                                             VARIANT_BOOL* result) override {
    return Guard("TestConnectionEx", [&] {
      DbSettings s{
          In(server), In(name), In(user), In(password), InShort(type), InBool(nativeClient), Trim(In(failoverPartner)),
          ""};
      SetResult(result, service_.TestConnection(s, true, InBool(showErr)));
    });
  }
  HRESULT STDMETHODCALLTYPE SaveToRegistry(BSTR* server, BSTR* name, BSTR* user, BSTR* password, short* type,
                                           VARIANT_BOOL* isLog, VARIANT_BOOL* allUsers,
                                           VARIANT_BOOL* logUsesSameDb) override {
    return Guard("SaveToRegistry", [&] {
      Save(server, name, user, password, type, nullptr, nullptr, isLog, allUsers, logUsesSameDb, false);
    });
  }
  HRESULT STDMETHODCALLTYPE SaveToRegistryEx(BSTR* server, BSTR* name, BSTR* user, BSTR* password, short* type,
                                             VARIANT_BOOL* nativeClient, BSTR* failoverPartner, VARIANT_BOOL* isLog,
                                             VARIANT_BOOL* allUsers, VARIANT_BOOL* logUsesSameDb) override {
    return Guard("SaveToRegistryEx", [&] {
      Save(server, name, user, password, type, nativeClient, failoverPartner, isLog, allUsers, logUsesSameDb, true);
    });
  }
  HRESULT STDMETHODCALLTYPE GetLoginData(BSTR* server, BSTR* name, BSTR* user, BSTR* scrambled, short* type,
                                         VARIANT_BOOL* logUsesSameDb, VARIANT_BOOL* getLogData) override {
    return Guard("GetLoginData", [&] {
      LoginData d = service_.GetLoginData(InBool(getLogData), In(scrambled));
      Login(d, server, name, user, scrambled, type, logUsesSameDb);
    });
  }
  HRESULT STDMETHODCALLTYPE GetLoginDataEx(BSTR* server, BSTR* name, BSTR* user, BSTR* scrambled, short* type,
                                           VARIANT_BOOL* logUsesSameDb, VARIANT_BOOL* getLogData,
                                           VARIANT_BOOL* useNativeClient, BSTR* failoverPartner) override {
    return Guard("GetLoginDataEx", [&] {
      LoginData d = service_.GetLoginData(InBool(getLogData), In(scrambled));
      Login(d, server, name, user, scrambled, type, logUsesSameDb);
      if (useNativeClient) *useNativeClient = Bool(d.NativeClient);
      Out(failoverPartner, d.FailoverPartner);
    });
  }
  HRESULT STDMETHODCALLTYPE GetDBSetting(gbSettings* setting, BSTR* result) override {
    return Guard("GetDBSetting",
                 [&] { Result(result, service_.GetDBSetting(setting ? static_cast<std::int32_t>(*setting) : 0)); });
  }
  HRESULT STDMETHODCALLTYPE GetHostInfo(BSTR* sCompany, BSTR* sAppName, VARIANT_BOOL* result) override {
    return Guard("GetHostInfo", [&] {
      std::string company, app;
      bool ok = service_.GetHostInfo(company, app);
      Out(sCompany, company);
      Out(sAppName, app);
      SetResult(result, ok);
    });
  }
  HRESULT STDMETHODCALLTYPE GetHostInfoEx(BSTR* sCompany, BSTR* sAppName, BSTR* sHostPath, BSTR* sHostExe,
                                          BSTR* sHostPathAndFile, short* major, short* minor, short* revision,
                                          VARIANT_BOOL* result) override {
    return Guard("GetHostInfoEx", [&] {
      HostInfo info;
      bool ok = service_.GetHostInfoEx(In(sCompany), In(sAppName), info);
      Out(sCompany, info.Company);
      Out(sAppName, info.Application);
      Out(sHostPath, info.HostFolder);
      Out(sHostExe, info.Executable);
      Out(sHostPathAndFile, info.ExecutablePath);
      if (major) *major = info.Major;
      if (minor) *minor = info.Minor;
      if (revision) *revision = info.Revision;
      SetResult(result, ok);
    });
  }
  HRESULT STDMETHODCALLTYPE GetFolder(sFolders* folder, BSTR* result) override {
    return Guard("GetFolder", [&] {
      LoadPref();
      Result(result, conn::GetFolder(folder ? static_cast<int>(*folder) : 0, state_.Host));
    });
  }
  HRESULT STDMETHODCALLTYPE GetLanguage(BSTR* result) override {
    return Guard("GetLanguage", [&] { Result(result, service_.GetLanguage()); });
  }
  HRESULT STDMETHODCALLTYPE SetFileFolderPermissions(BSTR* path, BSTR* rights, BSTR* objects, VARIANT_BOOL* recurse,
                                                     BSTR* result) override {
    return Guard("SetFileFolderPermissions", [&] {
      LoadPref();
      Result(result, conn::SetFileFolderPermissions(In(path), In(rights), In(objects), InBool(recurse)));
    });
  }

 private:
  template <typename F>
  HRESULT Guard(const char* routine, F&& body) {
    SetErrorInfo(0, nullptr);
    try {
      body();
      return S_OK;
    } catch (const ConnError& e) {
      return Raise(e.Number, e.Source, e.Description);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
      return Raise(5, std::string("QXConn.") + routine, std::string("QXConn.") + routine + " error: 5 " + e.what());
    }
  }

  void LoadPref() {
    try {
      service_.LoadPref();
    } catch (const ConnError&) {
      throw;
    } catch (const std::exception& e) {
      throw ConnError(5, "QXConn.LoadPref", std::string("QXConn.LoadPref error: 5 ") + e.what());
    }
  }

  static void HandOut(IDispatch** slot, IDispatch* object) {
    if (!slot) {
      if (object) object->Release();
      return;
    }
    if (*slot) (*slot)->Release();
    *slot = object;
  }
  static void Finish(IDispatch** aConn, bool ok, const std::shared_ptr<DbConnection>& c, VARIANT_BOOL* result) {
    auto* automation = dynamic_cast<AutomationConnection*>(c.get());
    HandOut(aConn, ok && automation ? automation->NewReference() : nullptr);
    SetResult(result, ok);
  }
  static void SetResult(VARIANT_BOOL* result, bool ok) {
    if (result) *result = Bool(ok);
  }
  static void Result(BSTR* result, const std::string& text) {
    if (!result) return;
    *result = AnsiToBstr(text);
    if (!*result) throw std::bad_alloc();
  }
  void Save(BSTR* server, BSTR* name, BSTR* user, BSTR* password, short* type, VARIANT_BOOL* nativeClient,
            BSTR* failoverPartner, VARIANT_BOOL* isLog, VARIANT_BOOL* allUsers, VARIANT_BOOL* logUsesSameDb,
            bool extended) {
    SaveRequest r;
    r.Settings = {In(server),          In(name), In(user), In(password), InShort(type), InBool(nativeClient),
                  In(failoverPartner), ""};
    r.IsLog = InBool(isLog);
    r.AllUsers = InBool(allUsers);
    r.LogUsesSameDb = InBool(logUsesSameDb);
    bool written = service_.SaveToRegistry(r, extended);
    if (allUsers) *allUsers = Bool(written);
  }
  static void Login(const LoginData& d, BSTR* server, BSTR* name, BSTR* user, BSTR* scrambled, short* type,
                    VARIANT_BOOL* logUsesSameDb) {
    Out(server, d.Server);
    Out(name, d.Database);
    Out(user, d.User);
    Out(scrambled, d.ScrambledPassword);
    if (type) *type = d.Type;
    if (logUsesSameDb) *logUsesSameDb = Bool(d.LogUsesSameDb);
  }

  LONG refs_ = 1;
  ComPtr<ITypeInfo> typeInfo_;
  ConnThreadState& state_;
  Win32HostEnvironment env_;
  AdoProvider ado_;
  ConnService service_;
};

HRESULT LoadConnTypeInfo(ComPtr<ITypeInfo>& out) {
  wchar_t path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(ThisModule(), path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return E_FAIL;
  ComPtr<ITypeLib> lib;
  HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, lib.Put());
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(IID__Conn, out.Put());
}

}  // namespace

HRESULT CreateConnObject(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<ITypeInfo> typeInfo;
  HRESULT hr = LoadConnTypeInfo(typeInfo);
  if (FAILED(hr)) return hr;
  ConnObject* object = nullptr;
  try {
    object = new ConnObject(std::move(typeInfo));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

}  // namespace qx::conn
