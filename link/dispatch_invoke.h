// Taken over from QXConn's Invoke so the two libraries stay independent of each other's
// internals; QXLink also passes missing optional arguments as their type's empty value.
#pragma once
// IDispatch::Invoke for a dual interface, through its type information, that also takes
// arguments the way script callers pass them: a by-reference VARIANT (or a value, or nothing)
// for a typed by-reference parameter. Each argument is converted into a value of the
// parameter's type, the method is called with references to those values, and the results
// are written back into the caller's variables.
#include <windows.h>
#include <oaidl.h>

namespace qx::link {

HRESULT InvokeWithScriptArguments(ITypeInfo* typeInfo, void* object, DISPID member, WORD flags,
                                  DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                  UINT* argErr);

}  // namespace qx::link
