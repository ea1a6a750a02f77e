#pragma once
// IDispatch::Invoke for a dual interface (QXConn's Conn and QXLink's Appl) that takes arguments
// the way automation callers pass them: a by-reference VARIANT (or a value) for a typed
// by-reference parameter; named arguments (VBA's Name:=value, C# dynamic, PowerShell), which
// carry their parameter's index from GetIDsOfNames; arguments left out, at the end or in the
// middle. A left-out optional parameter gets its declared default (or its type's empty value); a
// left-out required one gives DISP_E_PARAMNOTOPTIONAL. Each argument is converted into a value
// of the parameter's type (from the type information), the vtable method is called with
// references to those values, and the results are written back into the caller's variables. A
// failing method's error object becomes the EXCEPINFO (DISP_E_EXCEPTION). Methods and property
// reads are found by their member id. Nothing leaves it as a C++ exception.
#include <windows.h>
#include <oaidl.h>

namespace qx::com {

HRESULT InvokeWithScriptArguments(ITypeInfo* typeInfo, void* object, DISPID member, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);

}  // namespace qx::com
