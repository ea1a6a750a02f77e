#pragma once
// Registration of an in-process COM class (and optionally its type library) in the 32-bit
// view of the machine's classes, as regsvr32 asks of DllRegisterServer.
#include <windows.h>

#include <string>

namespace qx::conn {

struct ComClassRegistration {
  std::string Clsid;   // "{...}"
  std::string ProgId;  // "QXConn.Conn"
  std::string Description;
  std::string TypeLibId;  // "{...}" or empty
};

HRESULT RegisterComClass(HMODULE module, const ComClassRegistration& r);
HRESULT UnregisterComClass(const ComClassRegistration& r);

}  // namespace qx::conn
