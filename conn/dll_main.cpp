// Entry points of QXConn.dll: the class factory of Conn and self-registration.
#include <windows.h>
#include <olectl.h>

#include "conn/com_module.h"
#include "conn/com_registration.h"
#include "conn/conn_object.h"

namespace {

const qx::conn::ComClassRegistration kConnClass{"{7A97C3A8-57CD-40A8-802C-A313C38F66F1}", "QXConn.Conn", "QXConn.Conn",
                                                "{FD410232-7F17-4269-828E-6D352123BA5E}"};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    qx::conn::SetThisModule(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return qx::conn::GetClassObject(clsid, CLSID_Conn, &qx::conn::CreateConnObject, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return qx::conn::ServerInUse() ? S_FALSE : S_OK; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return qx::conn::RegisterComClass(qx::conn::ThisModule(), kConnClass);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return qx::conn::UnregisterComClass(kConnClass); }
