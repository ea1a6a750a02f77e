// Entry points of QXLink.dll: the class factory of Appl and self-registration.
#include <windows.h>
#include <olectl.h>

#include "QXLink.h"
#include "conn/com_module.h"
#include "conn/com_registration.h"
#include "link/appl_object.h"

namespace {

const qx::conn::ComClassRegistration kApplClass{"{4E8A2C19-7B53-4F6D-A2E0-9C1D5B7F3E82}", "QXLink.Appl", "QXLink.Appl",
                                                "{5B0E7C31-2F4A-4D8E-9A61-3C7D2E8F1A04}"};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    qx::conn::SetThisModule(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return qx::conn::GetClassObject(clsid, CLSID_Appl, &qx::link::CreateApplObject, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return qx::conn::ServerInUse() ? S_FALSE : S_OK; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return qx::conn::RegisterComClass(qx::conn::ThisModule(), kApplClass);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return qx::conn::UnregisterComClass(kApplClass); }
