#pragma once
// Raising an error from a COM method: the thread's error object gets the source and the
// description (what IErrorInfo, and through IDispatch::Invoke the EXCEPINFO, show the caller),
// and the method returns `result`.
#include <windows.h>

#include <string>

namespace qx::com {

HRESULT RaiseError(REFIID iid, HRESULT result, const std::string& source, const std::string& description);

}  // namespace qx::com
