#pragma once
// IDispatch::Invoke for a dual interface (QXConn's Conn and QXLink's Appl) that also takes
// arguments the way script callers pass them: a by-reference VARIANT (or a value, or nothing)
// for a typed by-reference parameter. Each argument is converted into a value of the
// parameter's type (from the type information), the vtable method is called with references to
// those values, and the results are written back into the caller's variables. A failing
// method's error object becomes the EXCEPINFO (DISP_E_EXCEPTION). Methods and property reads
// are found by their member id.
#include <windows.h>
#include <oaidl.h>

namespace qx::com {

HRESULT InvokeWithScriptArguments(ITypeInfo* typeInfo, void* object, DISPID member, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);

}  // namespace qx::com
