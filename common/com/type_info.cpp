/*
 * Loads the type library stored in the module file that ThisModule names, without registering it,
 * and returns the type information for one interface GUID.
 */
#include <windows.h>
#include <oleauto.h>

#include "common/com/dispatch_object.h"

namespace qx::com {

HRESULT LoadTypeInfo(REFGUID iid, win::ComPtr<ITypeInfo>& out) {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(ThisModule(), path, MAX_PATH);
  // A zero length is a failure, and a length of MAX_PATH means the path was cut off; both fail
  // instead of loading from a wrong name.
  if (n == 0 || n >= MAX_PATH) return E_FAIL;
  win::ComPtr<ITypeLib> lib;
  const HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, lib.Put());
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(iid, out.Put());
}

}  // namespace qx::com
