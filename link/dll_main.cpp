// Entry points of QXLink.dll: the class factory of Appl and self-registration.
#include <windows.h>
#include <olectl.h>

#include <new>

#include "QXLink.h"
#include "conn/com_registration.h"
#include "link/appl_object.h"

namespace qx::link {

namespace {

HMODULE g_module = nullptr;
LONG g_objects = 0;
LONG g_locks = 0;

const conn::ComClassRegistration kApplClass{"{4E8A2C19-7B53-4F6D-A2E0-9C1D5B7F3E82}", "QXLink.Appl", "QXLink.Appl",
                                            "{5B0E7C31-2F4A-4D8E-9A61-3C7D2E8F1A04}"};

class ApplFactory final : public IClassFactory {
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
    return CreateApplObject(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      InterlockedIncrement(&g_locks);
    } else {
      InterlockedDecrement(&g_locks);
    }
    return S_OK;
  }

 private:
  LONG refs_ = 1;
};

}  // namespace

HMODULE ThisModule() { return g_module; }
void ObjectCreated() { InterlockedIncrement(&g_objects); }
void ObjectDestroyed() { InterlockedDecrement(&g_objects); }

}  // namespace qx::link

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    qx::link::g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_Appl) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) qx::link::ApplFactory();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return qx::link::g_objects > 0 || qx::link::g_locks > 0 ? S_FALSE : S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return qx::conn::RegisterComClass(qx::link::g_module, qx::link::kApplClass);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return qx::conn::UnregisterComClass(qx::link::kApplClass);
}
