// The entry points of each of our in-process COM servers, built from the table of classes the
// server defines (ServedClasses). Linked into every server as an object library, so the .def
// file finds them.
#include <windows.h>
#include <olectl.h>

#include "common/com/com_module.h"
#include "common/com/com_registration.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  void (*threadEnded)() = qx::com::ServedClasses().ThreadEnded;
  if (reason == DLL_PROCESS_ATTACH) {
    qx::com::SetThisModule(instance);
    // Only a server with state per thread needs to hear of threads.
    if (!threadEnded) DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_THREAD_DETACH && threadEnded) {
    threadEnded();
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return qx::com::GetClassObject(qx::com::ServedClasses(), clsid, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return qx::com::ServerInUse() ? S_FALSE : S_OK; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  try {
    const qx::com::ComClassTable& table = qx::com::ServedClasses();
    for (std::size_t i = 0; i < table.Count; ++i) {
      const HRESULT hr = qx::com::RegisterComClass(qx::com::ThisModule(), table.Classes[i]);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  try {
    const qx::com::ComClassTable& table = qx::com::ServedClasses();
    for (std::size_t i = 0; i < table.Count; ++i) qx::com::UnregisterComClass(table.Classes[i]);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
