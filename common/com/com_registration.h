#pragma once
// Registration of an in-process COM class (and its type library, when it has one) in the 32-bit
// view of the machine's classes, as regsvr32 asks of DllRegisterServer.
#include <windows.h>

#include "common/com/com_module.h"

namespace qx::com {

HRESULT RegisterComClass(HMODULE module, const ComClass& c);
HRESULT UnregisterComClass(const ComClass& c);

}  // namespace qx::com
