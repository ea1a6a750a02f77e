/*
 * Implements the automation object Conn. Each _Conn method converts its COM in/out parameters into
 * strings, flags and numbers, calls the matching ConnService operation, and writes the results
 * back. Every method body runs inside Guard, which turns any C++ exception into an HRESULT. The
 * object shares the thread's ConnThreadState, so connections cached by one Conn are seen, and
 * released, by every Conn on the same thread. Connections leave as the _Connection interface
 * obtained from the automation object behind a DbConnection.
 */
#include "conn/conn_object.h"

#include <new>
#include <utility>

#include "common/com/bstr_text.h"
#include "common/com/dispatch_object.h"
#include "common/registry/win32_registry.h"
#include "conn/ado_database.h"
#include "conn/folders.h"
#include "conn/thread_state.h"
#include "conn/win32_host_env.h"

namespace qx::conn {

namespace {

using com::AnsiToBstr;
using com::AssignBstr;
using com::BstrToAnsi;
using win::ComPtr;

// Parameters are optional pointers: a missing string reads as empty, a missing flag as false and a
// missing number as 0.
std::string In(const BSTR* p) { return p ? BstrToAnsi(*p) : std::string(); }
void Out(BSTR* p, const std::string& text) {
  // A failed allocation becomes bad_alloc, which Guard reports as E_OUTOFMEMORY.
  if (!AssignBstr(p, text)) throw std::bad_alloc();
}
VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
bool InBool(const VARIANT_BOOL* p) { return p && *p != VARIANT_FALSE; }
std::int16_t InShort(const short* p) { return p ? *p : 0; }

// The HRESULT a caller sees for an error number: negative numbers as they are, others the way
// automation servers report their own numbered errors.
HRESULT ErrorResult(std::int32_t number) {
  // A negative number is returned as it stands. Otherwise only the low 16 bits are kept, so 5
  // gives 0x800A0005 and 0x10005 gives the same.
  if (number < 0) return static_cast<HRESULT>(number);
  return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number & 0xFFFF);
}

class ConnObject final : public com::DispatchObject<_Conn, IID__Conn> {
 public:
  // service_ holds references to *state_, env_ and ado_, so those members are declared, and
  // therefore built, before it.
  explicit ConnObject(ComPtr<ITypeInfo> typeInfo)
      : DispatchObject(std::move(typeInfo)),
        state_(CurrentThreadState()),
        env_(com::ThisModule()),
        service_(*state_, env_, registry::SystemRegistry(), ado_) {}
  ~ConnObject() override {
    // Destroying any Conn releases the cached connections of every Conn of the thread.
    state_->ReleaseConnections();
  }

  // _Conn
  HRESULT STDMETHODCALLTYPE GetConnection(IDispatch** aConn, BSTR* sCompany, BSTR* sAppName,
                                          VARIANT_BOOL* result) override {
    return Guard("GetConnection", [&] {
      // Clears and releases whatever the caller's variable held, so a failure or a false result
      // leaves nothing in aConn.
      HandOut(aConn, nullptr);
      std::shared_ptr<DbConnection> c;
      std::string company = In(sCompany), app = In(sAppName);
      bool ok = service_.GetConnection(c, company, app);
      // Company and application go back as the service resolved them, even when no connection is
      // found.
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
      // The plain test never uses the native client and has no failover partner.
      DbSettings s{In(server), In(name), In(user), In(password), InShort(type), false, "", ""};
      SetResult(result, service_.TestConnection(s, false, InBool(showErr)));
    });
  }
  HRESULT STDMETHODCALLTYPE TestConnectionEx(BSTR* server, BSTR* name, BSTR* user, BSTR* password, short* type,
                                             VARIANT_BOOL* nativeClient, BSTR* failoverPartner, VARIANT_BOOL* showErr,
                                             VARIANT_BOOL* result) override {
    return Guard("TestConnectionEx", [&] {
      // The failover partner is trimmed before use, unlike in SaveToRegistryEx.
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
      // The scrambled argument is read first as the access word and then overwritten with the
      // scrambled password or the placeholder the service returns.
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
    return Guard("GetDBSetting", result,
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
      // Blank company or application arguments keep the values already held for the thread.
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
    return Guard("GetFolder", result, [&] {
      // Host data is reloaded first, since GetFolder reads state_->Host directly rather than
      // through the service.
      LoadPref();
      Result(result, conn::GetFolder(folder ? static_cast<int>(*folder) : 0, state_->Host));
    });
  }
  HRESULT STDMETHODCALLTYPE GetLanguage(BSTR* result) override {
    return Guard("GetLanguage", result, [&] { Result(result, service_.GetLanguage()); });
  }
  HRESULT STDMETHODCALLTYPE SetFileFolderPermissions(BSTR* path, BSTR* rights, BSTR* objects, VARIANT_BOOL* recurse,
                                                     BSTR* result) override {
    return Guard("SetFileFolderPermissions", result, [&] {
      LoadPref();
      Result(result, conn::SetFileFolderPermissions(In(path), In(rights), In(objects), InBool(recurse)));
    });
  }

 private:
  // Runs one method of _Conn so that nothing leaves it as a C++ exception: a ConnError is raised
  // as it is, another failure again with the source "QXConn." + routine, and a failure that not
  // even that can report (memory ran out) comes back as E_OUTOFMEMORY.
  // The same for a method that returns a text: a failure hands back no text, never whatever
  // the caller's variable held.
  template <typename F>
  HRESULT Guard(const char* routine, BSTR* retval, F&& body) {
    if (retval) *retval = nullptr;
    return Guard(routine, std::forward<F>(body));
  }
  template <typename F>
  HRESULT Guard(const char* routine, F&& body) {
    CallScope alive(*this);
    // Clears the thread's error info so that error info left from an earlier call is not taken as
    // this call's.
    SetErrorInfo(0, nullptr);
    try {
      body();
      return S_OK;
    } catch (...) {
      return Report(routine);
    }
  }
  // Inside a catch block: the report of the exception being handled.
  HRESULT Report(const char* routine) {
    try {
      try {
        // Rethrowing the exception in flight lets the handlers below sort it by type. The outer
        // try catches a failure while building the report, such as allocating the message text.
        throw;
      } catch (const ConnError& e) {
        return Raise(ErrorResult(e.Number), e.Source, e.Description);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      } catch (const std::exception& e) {
        // Other exceptions get error number 5 and a source naming the routine, such as
        // QXConn.GetFolder, with what() appended to the description.
        return Raise(ErrorResult(5), std::string("QXConn.") + routine,
                     std::string("QXConn.") + routine + " error: 5 " + e.what());
      } catch (...) {
        return Raise(ErrorResult(5), std::string("QXConn.") + routine,
                     std::string("QXConn.") + routine + " error: 5 unexpected failure");
      }
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  // Wraps service_.LoadPref so that a plain std::exception is reported under the source
  // QXConn.LoadPref rather than the calling method. ConnError and bad_alloc pass through
  // unchanged.
  void LoadPref() {
    try {
      service_.LoadPref();
    } catch (const ConnError&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      throw ConnError(5, "QXConn.LoadPref", std::string("QXConn.LoadPref error: 5 ") + e.what());
    }
  }

  static void HandOut(IDispatch** slot, IDispatch* object) {
    // Without a slot the object would be lost, so its reference is released here.
    if (!slot) {
      if (object) object->Release();
      return;
    }
    // The slot is in/out: a reference already in it is released before it is replaced.
    if (*slot) (*slot)->Release();
    *slot = object;
  }
  // The caller receives the connection object's _Connection interface; a connection that cannot
  // be handed out as one is no connection for the caller (false, nothing in aConn).
  static void Finish(IDispatch** aConn, bool ok, const std::shared_ptr<DbConnection>& c, VARIANT_BOOL* result) {
    // A connection that is not an AutomationConnection gives nullptr here, and the call then
    // reports false.
    auto* automation = dynamic_cast<AutomationConnection*>(c.get());
    IDispatch* connection = nullptr;
    if (ok && automation) {
      ComPtr<IDispatch> object(automation->NewReference());
      // The reference handed out is the one QueryInterface adds. If the query fails, connection
      // stays null and the result is false.
      if (object) object->QueryInterface(kAdoConnectionInterface, reinterpret_cast<void**>(&connection));
    }
    HandOut(aConn, connection);
    SetResult(result, ok && connection);
  }
  static void SetResult(VARIANT_BOOL* result, bool ok) {
    if (result) *result = Bool(ok);
  }
  static void Result(BSTR* result, const std::string& text) {
    if (!result) return;
    *result = AnsiToBstr(text);
    // Guard already set *result to null, so a failed conversion leaves it null when bad_alloc is
    // thrown.
    if (!*result) throw std::bad_alloc();
  }
  void Save(BSTR* server, BSTR* name, BSTR* user, BSTR* password, short* type, VARIANT_BOOL* nativeClient,
            BSTR* failoverPartner, VARIANT_BOOL* isLog, VARIANT_BOOL* allUsers, VARIANT_BOOL* logUsesSameDb,
            bool extended) {
    SaveRequest r;
    // For SaveToRegistry the native-client and failover pointers are null, giving false and an
    // empty string.
    r.Settings = {In(server),          In(name), In(user), In(password), InShort(type), InBool(nativeClient),
                  In(failoverPartner), ""};
    r.IsLog = InBool(isLog);
    r.AllUsers = InBool(allUsers);
    r.LogUsesSameDb = InBool(logUsesSameDb);
    bool written = service_.SaveToRegistry(r, extended);
    // allUsers is in/out: it receives the flag as the service wrote it, which is always true for
    // log settings.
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

  // Obtained from the thread, so every Conn on one thread holds the same state.
  std::shared_ptr<ConnThreadState> state_;
  Win32HostEnvironment env_;
  AdoProvider ado_;
  ConnService service_;
};

}  // namespace

HRESULT CreateConnObject(REFIID iid, void** out) { return com::CreateDispatchObject<ConnObject>(iid, out); }

}  // namespace qx::conn
