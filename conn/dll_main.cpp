// Entry points of QXConn.dll: the class factory of Conn and self-registration.
#include <windows.h>
#include <olectl.h>

#include <new>

#include "conn/com_registration.h"
#include "conn/conn_object.h"
#include "conn/module.h"

namespace qx::conn {

namespace {

HMODULE g_module = nullptr;
LONG g_objects = 0;
LONG g_locks = 0;

const ComClassRegistration kConnClass{"{7A97C3A8-57CD-40A8-802C-A313C38F66F1}", "QXConn.Conn",
                                      "QXConn.Conn", "{FD410232-7F17-4269-828E-6D352123BA5E}"};

class ConnFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateConnObject(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    conn::LockServer(lock != FALSE);
    return S_OK;
  }

 private:
  LONG refs_ = 1;
};

}  // namespace

HMODULE ThisModule() { return g_module; }
void ObjectCreated() { InterlockedIncrement(&g_objects); }
void ObjectDestroyed() { InterlockedDecrement(&g_objects); }
void LockServer(bool lock) {
  if (lock) {
    InterlockedIncrement(&g_locks);
  } else {
    InterlockedDecrement(&g_locks);
  }
}
bool ServerInUse() { return g_objects > 0 || g_locks > 0; }

}  // namespace qx::conn

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    qx::conn::g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_Conn) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) qx::conn::ConnFactory();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return qx::conn::ServerInUse() ? S_FALSE : S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return qx::conn::RegisterComClass(qx::conn::g_module, qx::conn::kConnClass);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return qx::conn::UnregisterComClass(qx::conn::kConnClass);
}
